/*
 * Keeps the settings sections in a stacked layout and passes the screen's calls on to them.
 * setup(), teardown() and refresh() reach every section, while activate() and deactivate() reach
 * just the shown one. A page change comes back through the layout's currentChanged signal, and
 * m_current remembers the section being left, since the signal tells only the new index.
 */
#include "tessary/plugins/otdrapplet/OtdrSettingsWidget.h"

#include "tessary/plugins/otdrapplet/OtdrGroupScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"

#include <QStackedLayout>

namespace Tessary {

OtdrSettingsWidget::OtdrSettingsWidget(QWidget* parent)
    : OtdrSettingsWidget(QString(), parent)
{
}

OtdrSettingsWidget::OtdrSettingsWidget(const QString& title, QWidget* parent)
    : QWidget(parent), m_layout(new QStackedLayout(this)), m_title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

OtdrSettingsWidget::~OtdrSettingsWidget() = default;

void OtdrSettingsWidget::addSection(OtdrSettingsSection* section)
{
    if (!section || containsSection(section))
        return;
    m_layout->addWidget(section);
}

void OtdrSettingsWidget::removeSection(OtdrSettingsSection* section)
{
    if (containsSection(section))
        m_layout->removeWidget(section);
}

bool OtdrSettingsWidget::containsSection(OtdrSettingsSection* section) const
{
    return section && m_layout->indexOf(section) >= 0;
}

int OtdrSettingsWidget::count() const
{
    return m_layout->count();
}

OtdrSettingsSection* OtdrSettingsWidget::section(int index) const
{
    // Null for an index outside the pages, as the layout then returns no widget and the cast
    // passes null on.
    return qobject_cast<OtdrSettingsSection*>(m_layout->widget(index));
}

OtdrSettingsSection* OtdrSettingsWidget::currentSection() const
{
    return qobject_cast<OtdrSettingsSection*>(m_layout->currentWidget());
}

void OtdrSettingsWidget::setTitle(const QString& title)
{
    m_title = title;
    if (count() > 0)
        updateTitle();
}

void OtdrSettingsWidget::updateTitle()
{
    OtdrSettingsSection* current = currentSection();
    // The title goes to the section's own screen, not to this widget's parent.
    OtdrGroupScreen* screen = current ? current->screen() : nullptr;
    if (!screen)
        return;
    screen->setTitle(m_title + QStringLiteral(" - ") + current->sectionName());
    screen->setTitleVisible(true);
}

void OtdrSettingsWidget::setup()
{
    // On the first setup() the signal is not yet connected, so choosing page 0 activates nothing;
    // activate() does that later. The unique connection keeps a repeated setup() from handling
    // each change twice.
    m_layout->setCurrentIndex(0);
    m_current = currentSection();
    connect(m_layout, SIGNAL(currentChanged(int)), this, SLOT(handleCurrentSectionChanged(int)),
            Qt::UniqueConnection);
    updateTitle();
    for (int i = 0; i < count(); ++i)
        section(i)->setup();
}

void OtdrSettingsWidget::teardown()
{
    for (int i = 0; i < count(); ++i)
        section(i)->teardown();
}

void OtdrSettingsWidget::activate()
{
    if (OtdrSettingsSection* current = currentSection())
        current->activate();
    updateTitle();
}

void OtdrSettingsWidget::deactivate()
{
    if (OtdrSettingsSection* current = currentSection())
        current->deactivate();
}

void OtdrSettingsWidget::refresh()
{
    for (int i = 0; i < count(); ++i)
        section(i)->refresh();
}

void OtdrSettingsWidget::setCurrentSection(OtdrSettingsSection* section)
{
    if (containsSection(section))
        m_layout->setCurrentWidget(section);
}

void OtdrSettingsWidget::handleCurrentSectionChanged(int sectionIndex)
{
    OtdrSettingsSection* next = section(sectionIndex);
    // Sections are compared, not indexes, so a signal for the section already recorded does not
    // deactivate and reactivate it.
    if (next == m_current)
        return;
    // The guarded pointer reads null once the old section has been destroyed, and there is then
    // nothing to deactivate.
    if (m_current)
        m_current->deactivate();
    // Null when the last page was removed and the layout reports index -1; updateTitle() then
    // leaves the title as it was.
    if (next)
        next->activate();
    m_current = next;
    updateTitle();
}

} // namespace Tessary
