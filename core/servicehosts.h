// The hosts of the service and of the two web sites: build settings that the
// environment variables ZELVO_SERVICE_HOST, ZELVO_PRODUCT_HOST and
// ZELVO_EXCHANGE_HOST override. The service host "local" selects the local
// service inside the program.
#pragma once

#include <QString>

QString ServiceHost();
QString ProductHost();
QString ExchangeHost();
