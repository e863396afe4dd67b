/*
 * Gives the settings pages their common base: a widget that reaches the applet and its model
 * through its screen, hooks that do nothing until overridden, and small helpers for building a
 * grid.
 */
#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"

#include "tessary/plugins/otdrapplet/OtdrGroupScreen.h"

#include <QFrame>
#include <QLabel>

namespace Tessary {

// The name starts empty. setSectionName() only stores a new one; the screen title shows it when
// the settings widget next writes the title.
OtdrSettingsSection::OtdrSettingsSection(OtdrGroupScreen* screen)
    : OtdrSettingsSection(QString(), screen)
{
}

OtdrSettingsSection::OtdrSettingsSection(const QString& name, OtdrGroupScreen* screen)
    : QWidget(screen), m_screen(screen), m_name(name)
{
}

OtdrSettingsSection::~OtdrSettingsSection() = default;

Corvane::AbstractOtdrApplet* OtdrSettingsSection::applet() const
{
    // Asked of the screen at each call rather than stored, so callers must expect null when there
    // is no screen.
    return m_screen ? m_screen->applet() : nullptr;
}

Corvane::OtdrAppletModel* OtdrSettingsSection::model() const
{
    return m_screen ? m_screen->model() : nullptr;
}

void OtdrSettingsSection::setup() {}
void OtdrSettingsSection::teardown() {}
void OtdrSettingsSection::refresh() {}
void OtdrSettingsSection::activate() {}
void OtdrSettingsSection::deactivate() {}

void OtdrSettingsSection::startNewRow(int& row, int& column) const
{
    // With row at -1 and column at 3, the first call gives row 0, column 0.
    ++row;
    column = 0;
}

QFrame* OtdrSettingsSection::createDivider() const
{
    auto* divider = new QFrame;
    divider->setFrameStyle(QFrame::HLine);
    return divider;
}

QLabel* OtdrSettingsSection::createLabel(const QString& text) const
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* OtdrSettingsSection::createHeading(const QString& text) const
{
    auto* heading = new QLabel(text);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 1);
    heading->setFont(font);
    return heading;
}

} // namespace Tessary
