// Protects the remembered password: libsodium secretbox under a random key
// that is made on first use and kept, mode 0600, in the program's settings
// folder. The protected text is base64 of nonce and ciphertext.
#pragma once

#include <QString>

class PasswordCipher
{
public:
    // Key file beside Config.ini.
    static QString KeyFilePath();
    // Empty in, empty out. Returns an empty text when no key can be had.
    static QString Protect(const QString &strPassword);
    // The password, or an empty text when the value does not decrypt under
    // this user's key (another account's file, a replaced key, damage).
    static QString Unprotect(const QString &strProtected);
};
