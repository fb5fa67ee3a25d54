#pragma once
// The Page setup command: Qt's page set-up dialog on the page set-up record.
// Paper and margins come back in the unit the dialog used (millimetres give
// hundredths of a millimetre, anything else thousandths of an inch).

#include <QPageLayout>

#include "encoder/pagesetup.h"

class QWidget;

namespace gs {

/// The record as a Qt page layout (A4 when it knows no paper).
QPageLayout Pagelayoutof(const t_pagesetup& setup);
/// Paper, margins and unit of `layout` into `setup`; minimum margins 0.
void Takepagelayout(const QPageLayout& layout, t_pagesetup& setup);

/// Shows the dialog modally on `pagesetup` (with its printer when it has
/// one); OK stores the choices, Cancel nothing.
void Setuppage(QWidget* parent);

}  // namespace gs
