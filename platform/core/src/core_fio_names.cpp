/*
 * Builds and takes apart file names purely as text, without touching the file system. The type
 * table supplies extensions with their leading dot, which are appended to a name as they stand.
 * Splitting leaves the slash on the folder and the dot on the extension, so joining the parts
 * gives the same path again.
 */
#include "core_fio.h"

const char* FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE type) {
    switch (type) {
        case FIO_EXTENSION_TYPE_TEXT:
            return ".txt";
        case FIO_EXTENSION_TYPE_DEBUG_NODES:
            return ".sld";
        case FIO_EXTENSION_TYPE_DATABASE:
            return ".kdbd";
        case FIO_EXTENSION_TYPE_STAGE_SCRIPT:
            return ".tcl";
        case FIO_EXTENSION_TYPE_REPORT_FILE:
        case FIO_EXTENSION_TYPE_REPORT:
            return ".rpt";
        case FIO_EXTENSION_TYPE_REPORT_JSON:
            return ".rpt.json";
        case FIO_EXTENSION_TYPE_PIN_OUT:
            return ".pin";
    }
    // Reached by a value outside the cases, such as a number cast to the type.
    return "";
}

std::string FIO_PATH::extension(const std::string& name, FIO_EXTENSION_TYPE type) {
    return name + FIO_EXTENSION_TYPE_INFO::get_extension_string(type);
}

void FIO_FILE_SYSTEM::splitpath(const std::string& path, std::string* drive, std::string* directory,
                                std::string* name, std::string* extension) {
    size_t slash = path.rfind('/');
    size_t file_start = slash == std::string::npos ? 0 : slash + 1;
    // Only the last dot counts: "a/top.rpt.json" gives "top.rpt" and ".json". In "run.d/top" the
    // dot lies before the name, so the extension is empty.
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < file_start)
        dot = path.size();
    if (drive)
        drive->clear();
    if (directory)
        *directory = path.substr(0, file_start);
    if (name)
        *name = path.substr(file_start, dot - file_start);
    if (extension)
        *extension = path.substr(dot);
}

std::string FIO_FILE_SYSTEM::makepath(const std::string& drive, const std::string& directory,
                                      const std::string& name, const std::string& extension) {
    std::string out = drive + directory;
    // Missing separators are added: "out", "top", "rpt" become "out/top.rpt".
    if (!directory.empty() && directory.back() != '/')
        out += '/';
    out += name;
    if (!extension.empty()) {
        if (extension.front() != '.')
            out += '.';
        out += extension;
    }
    return out;
}
