#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QStyledItemDelegate>

namespace Corvane {

/// Gives the text a line view shows for an index.
class CORVANE_EXPORT AbstractIndexTextBuilder
{
public:
    virtual ~AbstractIndexTextBuilder();
    virtual QString text(const QModelIndex& index) const = 0;
};

/**
 * The delegate of a line view. The text is the builder's when one is set,
 * else the format with "%n" replaced by the display text of column n of the
 * index's row (a placeholder of a column the model does not have stays), else
 * the display text; then trimmed, or simplified with SimplifyText.
 */
class CORVANE_EXPORT LineViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum FormatFlag { TrimText = 1, SimplifyText = 2 };
    Q_DECLARE_FLAGS(FormatFlags, FormatFlag)
    Q_FLAG(FormatFlags)

    explicit LineViewDelegate(QObject* parent = nullptr);
    LineViewDelegate(const QString& format, QObject* parent = nullptr);
    LineViewDelegate(const QString& format, FormatFlags flags, QObject* parent = nullptr);
    ~LineViewDelegate() override;

    void setFormat(const QString& format);
    QString format() const;
    void setFlags(FormatFlags flags);
    FormatFlags flags() const;
    /// Not owned.
    void setTextBuilder(AbstractIndexTextBuilder* builder);
    AbstractIndexTextBuilder* builder() const;

    /// @p format with its placeholders filled from the row of @p index.
    static QString fillFormat(const QString& format, const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QString m_format;
    AbstractIndexTextBuilder* m_builder = nullptr;
    FormatFlags m_flags = TrimText;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::LineViewDelegate::FormatFlags)
