#pragma once
// Thread: GUI thread only.

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace Corvane {
class AbstractOtdrApplet;
class OtdrAppletModel;
} // namespace Corvane

namespace Tessary {

class OtdrGroupScreen;

/**
 * A page of the OTDR settings screen: a widget on its screen with a name
 * for the screen title. The settings widget calls setup() once, refresh()
 * on every refresh of the screen, activate() and deactivate() as the page
 * comes and goes; all do nothing here. The layout helpers make parentless
 * widgets for the sections' grids.
 */
class OtdrSettingsSection : public QWidget
{
    Q_OBJECT

public:
    explicit OtdrSettingsSection(OtdrGroupScreen* screen);
    OtdrSettingsSection(const QString& name, OtdrGroupScreen* screen);
    ~OtdrSettingsSection() override;

    void setSectionName(const QString& name) { m_name = name; }
    QString sectionName() const { return m_name; }
    OtdrGroupScreen* screen() const { return m_screen; }
    Corvane::AbstractOtdrApplet* applet() const;
    Corvane::OtdrAppletModel* model() const;

    virtual void setup();
    virtual void teardown();
    virtual void refresh();
    virtual void activate();
    virtual void deactivate();

    /// Next grid row: @p row one on, @p column back to 0 (start at -1).
    void startNewRow(int& row, int& column) const;
    QFrame* createDivider() const;
    /// Right-aligned, vertically centred.
    QLabel* createLabel(const QString& text) const;
    /// Centred, one point larger than a label's font.
    QLabel* createHeading(const QString& text) const;

private:
    OtdrGroupScreen* m_screen;
    QString m_name;
};

} // namespace Tessary
