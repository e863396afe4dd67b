#pragma once
// Thread: see each function.

class QPixmap;
class QString;

namespace Tessary {

/// The start-up's image reading and the Qt plug-ins behind it.
namespace StartupImages {

/**
 * The image at @p path, read as a PNG by Qt's own reader; a file that holds
 * no PNG is read the way QPixmap reads any file. Left to find the format
 * itself, Qt would first load every image-format plug-in and ask each
 * whether it reads PNG.
 * Thread: GUI thread.
 */
QPixmap readPng(const QString& path);

/**
 * Loads Qt's image-format plug-ins and the icon engines that draw SVG files,
 * as the first image read that leaves the format to Qt and the icon theme's
 * first SVG icon would.
 * Thread: any. The start-up calls it on the helper of its settle wait, so
 * that the screens built after the wait find them loaded.
 */
void loadPlugins();

} // namespace StartupImages

} // namespace Tessary
