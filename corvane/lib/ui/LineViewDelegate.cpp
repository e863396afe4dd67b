/*
 * Decides which text a line view measures and draws. QStyledItemDelegate runs both sizing and
 * painting through initStyleOption(), so a text replaced there changes the drawn line and its size
 * hint together. The setters only store their value and request no repaint.
 */
#include "LineViewDelegate.h"

namespace Corvane {

AbstractIndexTextBuilder::~AbstractIndexTextBuilder() = default;

LineViewDelegate::LineViewDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

LineViewDelegate::LineViewDelegate(const QString& format, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_format(format)
{
}

LineViewDelegate::LineViewDelegate(const QString& format, FormatFlags flags, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_format(format)
    , m_flags(flags)
{
}

LineViewDelegate::~LineViewDelegate() = default;

void LineViewDelegate::setFormat(const QString& format)
{
    m_format = format;
}

QString LineViewDelegate::format() const
{
    return m_format;
}

void LineViewDelegate::setFlags(FormatFlags flags)
{
    m_flags = flags;
}

LineViewDelegate::FormatFlags LineViewDelegate::flags() const
{
    return m_flags;
}

// The pointer is kept as it is, so the builder must outlive its use here or be reset with null,
// which brings the format back into effect.
void LineViewDelegate::setTextBuilder(AbstractIndexTextBuilder* builder)
{
    m_builder = builder;
}

AbstractIndexTextBuilder* LineViewDelegate::builder() const
{
    return m_builder;
}

QString LineViewDelegate::fillFormat(const QString& format, const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    if (!model)
        return format;
    const int columns = model->columnCount(index.parent());
    // One pass over the format: a filled-in text is never searched again, and
    // each "%" takes the longest run of digits that names an existing column
    // ("%10" is column 10 when there is one, else column 1 and a "0").
    QString text;
    text.reserve(format.size());
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            text += c;
            ++i;
            continue;
        }
        int end = i + 1;
        // isDigit() also accepts digits of other scripts, which toInt() does not read.
        while (end < format.size() && format.at(end).isDigit() && format.at(end).unicode() < 128)
            ++end;
        int column = -1;
        int used = end;
        for (; used > i + 1; --used) {
            bool ok = false;
            // A run too long for an int fails here and is retried one digit shorter.
            const int n = format.midRef(i + 1, used - i - 1).toInt(&ok);
            if (ok && n < columns) {
                column = n;
                break;
            }
        }
        // Only the "%" is copied and its digits follow as plain characters: with three columns
        // "%7" stays "%7". In "%%1" the first "%" stays and "%1" is still filled in.
        if (column < 0) {
            text += c;
            ++i;
            continue;
        }
        text += model->index(index.row(), column, index.parent()).data(Qt::DisplayRole).toString();
        i = used;
    }
    return text;
}

void LineViewDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call comes first because it sets the text from the model and would overwrite a text
    // chosen below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.model())
        return;
    if (m_builder)
        option->text = m_builder->text(index);
    else if (!m_format.isEmpty())
        option->text = fillFormat(m_format, index);
    // Simplifying also trims the ends, so it wins when both flags are set.
    if (m_flags.testFlag(SimplifyText))
        option->text = option->text.simplified();
    else if (m_flags.testFlag(TrimText))
        option->text = option->text.trimmed();
}

} // namespace Corvane
