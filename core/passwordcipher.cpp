/*
 * Seals a password with a key kept in its own file and opens it again, using libsodium's
 * secretbox. Protect loads the key, or makes one, and returns Base64 text of nonce, authentication
 * tag and ciphertext. Unprotect splits that text the same way but does not create a key, since a
 * new one could not open old text. Both answer a failure with an empty string, the same as for
 * empty input.
 */
#include "core/passwordcipher.h"

#include "core/appdatafolder.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SodiumReady()
{
    // The static runs sodium_init once; a repeated initialisation would return 1, so a negative
    // value alone means failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

enum KeyState { KeyRead, KeyMissing, KeyBroken };

KeyState ReadKey(const QString &strPath, unsigned char *key)
{
    if (!QFileInfo::exists(strPath))
        return KeyMissing;
    TightenPrivate(strPath, false);
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return KeyBroken;
    // Asking for one byte more than the key exposes a file that is too long: 33 bytes arrive where
    // 32 are expected.
    const QByteArray bytes = file.read(crypto_secretbox_KEYBYTES + 1);
    if (bytes.size() != static_cast<int>(crypto_secretbox_KEYBYTES))
        return KeyBroken;
    memcpy(key, bytes.constData(), crypto_secretbox_KEYBYTES);
    return KeyRead;
}

// Makes the key file with O_EXCL and mode 0600, so the key is never readable
// by others, not even for a moment.
bool CreateKey(const QString &strPath, unsigned char *key)
{
    if (!EnsureAppDataFolder())
        return false;
    const QByteArray path = QFile::encodeName(strPath);
    // If another process makes the key first, O_EXCL fails here and that key is not overwritten.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    crypto_secretbox_keygen(key);
    size_t written = 0;
    while (written < crypto_secretbox_KEYBYTES) {
        const ssize_t n = ::write(fd, key + written, crypto_secretbox_KEYBYTES - written);
        // An interrupted write is repeated; a short one goes on from the bytes already written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.constData());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // The key must reach the disk before a password sealed with it is kept, or that password could
    // not be opened later.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(path.constData());
    return ok;
}

bool LoadOrCreateKey(unsigned char *key, bool bCreate)
{
    const QString strPath = PasswordCipher::KeyFilePath();
    const KeyState state = ReadKey(strPath, key);
    if (state == KeyRead)
        return true;
    if (!bCreate)
        return false;
    if (state == KeyBroken) {
        // A key of the wrong size (cut off, overwritten) can protect nothing:
        // a new one takes its place, and the password remembered under the
        // old one is lost, instead of remembering nothing ever again.
        qWarning("Config.key is damaged (not %d bytes): a new key replaces it, the remembered password is dropped",
                 int(crypto_secretbox_KEYBYTES));
        // CreateKey refuses an existing file, so the damaged one has to go first.
        if (!QFile::remove(strPath))
            return false;
    }
    return CreateKey(strPath, key);
}

} // namespace

QString PasswordCipher::KeyFilePath()
{
    return AppDataFolder() + QStringLiteral("/Config.key");
}

QString PasswordCipher::Protect(const QString &strPassword)
{
    if (strPassword.isEmpty() || !SodiumReady())
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(key, true))
        return QString();
    const QByteArray plain = strPassword.toUtf8();
    // A 5-byte password takes 24 + 16 + 5 = 45 bytes, which become 60 Base64 characters.
    QByteArray sealed(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key; a fresh random one also gives equal passwords
    // different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return QString::fromLatin1(sealed.toBase64());
}

QString PasswordCipher::Unprotect(const QString &strProtected)
{
    if (strProtected.isEmpty() || !SodiumReady())
        return QString();
    const QByteArray sealed = QByteArray::fromBase64(strProtected.toLatin1());
    const int overhead = static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // With 40 bytes or fewer no password byte is left, and the size of plain below would not be
    // positive.
    if (sealed.size() <= overhead)
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(key, false))
        return QString();
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES,
                                              nonce, key);
    sodium_memzero(key, sizeof key);
    // The tag is checked while opening, so altered text or a different key ends here instead of
    // yielding garbage.
    if (rc != 0)
        return QString();
    return QString::fromUtf8(plain);
}
