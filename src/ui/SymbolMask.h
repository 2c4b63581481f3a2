#pragma once
// A symbol's shape as an alpha mask, rendered from its SVG, and the tint
// that gives it a colour. Shared by the program and by the build-time tool
// that bakes the usual sizes into it (BakedSymbols.h), so both produce the
// same pixels.
//
// The SVG is rendered through Qt's SVG image-format plugin, which loads Qt
// Svg only when a mask is first rendered this way.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace duskwarden::ui {

// Stroke weights, thickening outlined strokes (filled shapes look the same at every weight).
enum class SymbolWeight { regular, semibold, bold, heavy };

// `svg` with every stroke-width scaled for `weight`.
QByteArray weightedSvg(const QByteArray& svg, SymbolWeight weight);

// `svg` drawn to fill `deviceSize` pixels, as an Alpha8 image; null when it
// cannot be rendered (no SVG plugin, not an SVG).
QImage renderSymbolMask(const QByteArray& svg, SymbolWeight weight, QSize deviceSize);

// `mask` in `color`: premultiplied ARGB whose alpha is the mask's times the colour's.
QImage tintedMask(const QImage& mask, const QColor& color);

// A mask's bytes packed as runs, the way the build bakes them: a control
// byte n below 128 is followed by n + 1 bytes as they are, one of 128 or
// more by a single byte that stands n - 125 times. The shapes are mostly
// runs of 0 and 255, so this keeps them small with a few lines of code to
// undo, where zlib would map its library's inflate pages into every start.
QByteArray packedMask(const QByteArray& plain);

// Unpacks `data` into `out`; false unless it fills exactly `outSize` bytes.
bool unpackMask(const unsigned char* data, qsizetype size, unsigned char* out, qsizetype outSize);

}  // namespace duskwarden::ui
