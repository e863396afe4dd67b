#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/widget/listview/TableView.h"

namespace Tessary {

/**
 * The index of refraction and backscatter coefficient of one fibre per
 * wavelength, over a Corvane::FiberParametersTableModel (any other model is
 * refused with a warning). Return on an editable cell opens editCell(): the
 * index is typed on an IorDialog, the backscatter on a BackscatterDialog,
 * and an accepted text is written to the cell.
 */
class TESSARY_EXPORT FiberParametersTable : public TableView
{
    Q_OBJECT

public:
    explicit FiberParametersTable(QWidget* parent = nullptr);
    ~FiberParametersTable() override;

    void setModel(QAbstractItemModel* model) override;
    void setRootIndex(const QModelIndex& index) override;
    /// Wide enough for the row titles and every column inside the frame.
    QSize sizeHint() const override;

    /// Column 0 editIor(), column 1 editBackscatter(), others nothing.
    void editCell(const QModelIndex& index) override;
    void editIor(const QModelIndex& index);
    void editBackscatter(const QModelIndex& index);
};

} // namespace Tessary
