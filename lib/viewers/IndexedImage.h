#pragma once

// Colour tables of indexed pictures made safe to paint.

#include <QImage>

namespace zy {

// The picture with a colour table holding every index its pixels use: a
// decoded header may list fewer colours than the pixels refer to, and Qt's
// painter looks indices up unchecked. Missing colours are opaque black.
// Pictures that are not indexed come back as they are.
QImage CoverColorIndices(QImage image);

} // namespace zy
