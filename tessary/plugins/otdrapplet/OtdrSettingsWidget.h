#pragma once
// Thread: GUI thread only.

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace Tessary {

class OtdrSettingsSection;

/**
 * The sections of the OTDR settings screen as stacked pages, one shown at
 * a time. The screen's title names the widget's title and the shown
 * section ("OTDR Settings - Fiber"); a change of page deactivates the old
 * section and activates the new one.
 */
class OtdrSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OtdrSettingsWidget(QWidget* parent = nullptr);
    OtdrSettingsWidget(const QString& title, QWidget* parent = nullptr);
    ~OtdrSettingsWidget() override;

    /// Appends a page; null or a page already held changes nothing.
    void addSection(OtdrSettingsSection* section);
    void removeSection(OtdrSettingsSection* section);
    bool containsSection(OtdrSettingsSection* section) const;
    int count() const;
    OtdrSettingsSection* section(int index) const;
    OtdrSettingsSection* currentSection() const;

    QString title() const { return m_title; }
    /// Rewrites the screen title at once when a section is held.
    void setTitle(const QString& title);
    void updateTitle();

    /// Page 0 becomes current, then every section's setup().
    virtual void setup();
    virtual void teardown();
    virtual void activate();
    virtual void deactivate();
    virtual void refresh();

public slots:
    void setCurrentSection(OtdrSettingsSection* section);
    void handleCurrentSectionChanged(int sectionIndex);

private:
    QStackedLayout* m_layout;
    QPointer<OtdrSettingsSection> m_current;
    QString m_title;
};

} // namespace Tessary
