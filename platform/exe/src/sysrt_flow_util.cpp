/*
 * Computes a file's MD5 digest as hexadecimal text through one shared, stateless object.
 */
#include "sysrt_flow_util.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QString>

FLOW_FILE_UTIL* FLOW_FILE_UTIL::get_instance() {
    static FLOW_FILE_UTIL instance;
    return &instance;
}

std::string FLOW_FILE_UTIL::get_md5_digest_on_disk(const std::string& path, bool) const {
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return "";
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the file to its end; a read error yields the empty string, not a partial digest.
    if (!hash.addData(&file))
        return "";
    return hash.result().toHex().toStdString();
}
