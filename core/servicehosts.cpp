/*
 * Takes a host from its environment variable if that is set, else from the build's default.
 */
#include "core/servicehosts.h"

#include <QtGlobal>

namespace {

QString Host(const char *pszVariable, const char *pszDefault)
{
    // A variable set to an empty text counts as set and gives an empty host.
    if (qEnvironmentVariableIsSet(pszVariable))
        return qEnvironmentVariable(pszVariable).trimmed();
    return QString::fromUtf8(pszDefault);
}

} // namespace

QString ServiceHost()
{
    return Host("ZELVO_SERVICE_HOST", ZELVO_DEFAULT_SERVICE_HOST);
}

QString ProductHost()
{
    return Host("ZELVO_PRODUCT_HOST", ZELVO_DEFAULT_PRODUCT_HOST);
}

QString ExchangeHost()
{
    return Host("ZELVO_EXCHANGE_HOST", ZELVO_DEFAULT_EXCHANGE_HOST);
}
