/*
 * The check and the hand-over to the desktop use the same parser, so the address tested is the one
 * opened; refusals and failed starts are only logged.
 */
#include "services/QtBrowser.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

namespace {

QUrl parse(const std::string& url) { return QUrl(QString::fromStdString(url).trimmed(), QUrl::StrictMode); }

}  // namespace

bool QtBrowser::isWebAddress(const std::string& url) {
    const QUrl u = parse(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

void QtBrowser::open(const std::string& url) {
    if (!isWebAddress(url)) {
        Log::warning("Not a web address, not opened: " + url);
        return;
    }
    if (!QDesktopServices::openUrl(parse(url))) Log::warning("The browser could not be started for " + url);
}

}  // namespace parlevo::app
