// The desktop's secret store (the Secret Service of GNOME Keyring, KWallet
// and the like, reached through QtKeychain): where the remembered password
// goes when one is running. Each call waits for the store's answer in a
// local event loop, at most kWaitMs; a store that is absent (no session bus,
// no Secret Service on it) answers at once with Unavailable. Nothing is ever
// written to a plain-text fallback of QtKeychain's.
#pragma once

#include <QString>

class SecretStore
{
public:
    enum Result {
        Done,
        NotFound,    // the store runs but holds no such entry
        Unavailable, // no store, a locked one the user did not open, an error, or no answer in time
    };

    // The longest wait for an answer: a locked keyring may ask the user to
    // open it.
    static const int kWaitMs = 15000;

    // Whether a store runs on the session bus now; asked without an event
    // loop, so it costs nothing where there is none.
    static bool IsRunning();

    // Entries are named by the key within the program's own service name.
    static Result Write(const QString &strKey, const QString &strSecret);
    static Result Read(const QString &strKey, QString *pstrSecret);
    static Result Remove(const QString &strKey);
};
