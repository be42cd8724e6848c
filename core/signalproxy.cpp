/*
 * Creates the signal hub during static initialisation, without a parent.
 */
#include "core/signalproxy.h"

SignalProxy *g_pSignalProxy = new SignalProxy;
