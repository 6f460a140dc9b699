#include "desktopshell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void DesktopShell::openDocument(const QString& pathOrUrl) {
    // Web addresses go to the browser as they are; anything else is a local file.
    const QUrl url(pathOrUrl);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    QDesktopServices::openUrl(web ? url : QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath()));
}

void DesktopShell::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}
