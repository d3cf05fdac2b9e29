// File-system library: paths and file operations.
//
// Stand-in model over std::filesystem. An FIO_PATH keeps its text as given ("/" separators); paths
// compare as exact strings. The extension is the text after the last "." of the file name, without
// the dot ("a/b.tar.gz" -> "gz"; "a/.hidden" and "a/b" have none). File operations never throw: they
// answer false on failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// Extension types of the platform's file names, and their texts.
enum FIO_EXTENSION_TYPE : int {
    FIO_EXTENSION_TYPE_TEXT = 5,           // ".txt"
    FIO_EXTENSION_TYPE_DEBUG_NODES = 203,  // ".sld": the design's debug-node file
    FIO_EXTENSION_TYPE_DATABASE = 20,      // ".kdbd": a design's database directory
    FIO_EXTENSION_TYPE_REPORT_FILE = 122,  // ".rpt": a compilation report file
    FIO_EXTENSION_TYPE_STAGE_SCRIPT = 55,  // ".tcl": a compile stage's setup script ("fit" -> "fit.tcl")
    FIO_EXTENSION_TYPE_REPORT = 131,       // ".rpt": a message or report file
    FIO_EXTENSION_TYPE_REPORT_JSON = 132,  // ".rpt.json"
    FIO_EXTENSION_TYPE_PIN_OUT = 138       // ".pin": a device pin-out file
};

class FIO_EXTENSION_TYPE_INFO {
  public:
    // The extension text with its leading "."; "" for an unknown type.
    static const char* get_extension_string(FIO_EXTENSION_TYPE type);
};

class FIO_PATH {
  public:
    FIO_PATH() = default;
    FIO_PATH(std::string text) : m_text(std::move(text)) {}   // NOLINT: paths convert from text
    FIO_PATH(const char* text) : m_text(text ? text : "") {}  // NOLINT

    const std::string& fullpath() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    std::string filename() const;  // last component: "dir/a.txt" -> "a.txt"; "" for "dir/"
    // The character that separates a directory from its entries: "/".
    char path_separator() const { return '/'; }
    std::string base() const;       // file name without extension: "a"
    std::string extension() const;  // "txt"; "" when none
    // A name followed by the extension text of the type: "fit" and 131 -> "fit.rpt".
    static std::string extension(const std::string& name, FIO_EXTENSION_TYPE type);
    std::string no_extension() const;  // the whole text without ".txt"
    // Building a file name from pieces: base(name) makes the name the file name and marks it as the
    // base, so that a dotted base ("rev.fit") keeps its dots; from then on the extension is all the
    // text after the base. extension(first, second) replaces the extension by the two texts joined
    // with "." (leading dots and empty texts dropped); remove_extension() leaves the base.
    FIO_PATH& base(const std::string& name);
    FIO_PATH& extension(const std::string& first, const std::string& second);
    FIO_PATH& remove_extension();
    // The file name replaced by the name (no base is marked), and the extension replaced by the
    // texts of the extension types (a type of -1 adds nothing).
    FIO_PATH& filename(const std::string& name);
    FIO_PATH& extension(int type, int second_type);
    std::string directory() const;  // everything before the file name, no trailing "/": "dir"
    std::string tail() const;       // last non-empty component, also for "dir/sub/"

    // Joins a component: "dir" cd "x" -> "dir/x".
    FIO_PATH& cd(const std::string& component);
    FIO_PATH joined(const std::string& component) const { return FIO_PATH(*this).cd(component); }
    // Relative text made absolute against base (the current directory when base is empty), then
    // simplified.
    FIO_PATH& become_absolute(const std::string& base);
    // Removes "." components, resolves ".." against earlier components, folds repeated "/".
    FIO_PATH& become_simplified();
    bool is_absolute() const { return !m_text.empty() && m_text[0] == '/'; }
    bool relative() const { return !is_absolute(); }

    bool operator==(const FIO_PATH& other) const { return m_text == other.m_text; }
    bool operator!=(const FIO_PATH& other) const { return m_text != other.m_text; }
    bool operator<(const FIO_PATH& other) const { return m_text < other.m_text; }

  private:
    std::string m_text;
    size_t m_base_end = std::string::npos;  // end of the base set by base(name)
};

class FIO_FILE_SYSTEM {
  public:
    static bool exists(const FIO_PATH& path);
    static bool is_directory(const FIO_PATH& path);
    static bool is_regular_file(const FIO_PATH& path);
    static bool create(const FIO_PATH& directory);       // with missing parents; true when it exists after
    static bool remove(const FIO_PATH& path);            // a file or an empty directory
    static bool remove_if_exists(const FIO_PATH& path);  // true also when nothing was there
    static bool remove_recursively(const FIO_PATH& path);
    static bool touch(const FIO_PATH& file);                     // creates an empty file when missing
    static bool copy(const FIO_PATH& from, const FIO_PATH& to);  // a file, replacing the target
    // A file; replace: an existing target is overwritten (else the copy fails); keep_times: the
    // target takes the source's modification time.
    static bool copy(const FIO_PATH& from, const FIO_PATH& to, bool replace, bool keep_times);
    // A directory with everything below it into the target directory (created with its parents),
    // the flags as for copy; false when the source is no directory or an entry could not be copied.
    static bool copy_dir(const FIO_PATH& from, const FIO_PATH& to, bool replace, bool keep_times);
    static bool rename(const FIO_PATH& from, const FIO_PATH& to);  // atomic replace within a file system
    // The bytes written to the file through FIO_OUTPUT_FILE; false, with the reason in *why when given,
    // when the target is refused or the write failed (the target then stays as it was).
    static bool write_replacing(const std::string& file, const std::string& bytes,
                                std::string* why = nullptr);
    // Entries of a directory (names only), sorted; empty when it is not a directory.
    static std::vector<std::string> list(const FIO_PATH& directory);
    // Every entry below the directory, depth first (a directory before its entries, names sorted on
    // each level), as the directory's path joined with the relative path; empty when it is not a
    // directory.
    static std::vector<FIO_PATH> list_recursively(const FIO_PATH& directory);
    // Removes temporary entries (names starting with ".kdb_tmp." or ending in ".tmp") below the folder
    // that are older than the given number of seconds; with a pattern, only names containing it.
    // Returns how many were removed.
    static int remove_temp_files(const FIO_PATH& folder, int age_seconds, const char* pattern = nullptr);
    // Splits a path into drive ("" here), directory (up to and including the last "/"), file name
    // (up to its last ".") and extension (from that "." on); null outputs are skipped.
    static void splitpath(const std::string& path, std::string* drive, std::string* directory,
                          std::string* name, std::string* extension);
    // Joins the pieces back; a directory without a final "/" gets one, an extension without a
    // leading "." gets one.
    static std::string makepath(const std::string& drive, const std::string& directory,
                                const std::string& name, const std::string& extension);
    static std::string get_current_directory();
    static bool change_current_directory(const std::string& directory);

    // Status of a file or directory: size and creation time (the last status change, seconds since
    // the epoch); false when it does not exist.
    static bool status(const char* path, struct FIO_STAT* record);
    // Directory enumeration: the pattern is a directory, "/" and a name pattern ("*" and "?"
    // wildcards). findfirst gives the first matching entry (names sorted, "." and ".." left out) and
    // a handle, -1 when none matches; findnext the next one (0, -1 at the end); findclose releases
    // the handle (0; -1 for an unknown handle).
    static intptr_t findfirst(const std::string& pattern, struct FIO_FIND_DATA* data);
    static int findnext(intptr_t handle, struct FIO_FIND_DATA* data);
    static int findclose(intptr_t handle);
};

// A stream buffer over a file descriptor it does not own: writes go to the descriptor in blocks, reads
// come from it in blocks (and seek on it). A failed write or read marks it failed.
class FIO_DESCRIPTOR_BUFFER : public std::streambuf {
  public:
    FIO_DESCRIPTOR_BUFFER() = default;
    FIO_DESCRIPTOR_BUFFER(const FIO_DESCRIPTOR_BUFFER&) = delete;
    FIO_DESCRIPTOR_BUFFER& operator=(const FIO_DESCRIPTOR_BUFFER&) = delete;
    // Binds the buffer to a descriptor (-1 unbinds); what is buffered is dropped.
    void bind(int fd, bool for_writing);
    bool failed() const { return m_failed; }
    // The errno of the failed call; 0 when none failed.
    int error() const { return m_error; }
    // Writes what is buffered; false when the descriptor refused it.
    bool drain();

  protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

  private:
    bool write_all(const char* data, size_t size);

    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
    // Left uninitialised: most files are a fraction of it, and zeroing it cost every open.
    std::unique_ptr<char[]> m_buffer;
};

// The one way a file a tool writes reaches the disk. The target is checked first: a path that does not
// exist or is a regular file the process may write is written; a folder, FIFO, socket, device, link (never
// followed, never replaced), a read-only file, a name longer than the file system allows or a missing or
// unwritable folder is refused with the reason. The text goes to a new temporary file beside the target (a
// name starting with "." and ending in ".tmp"), streamed as it is written, and commit renames it over the
// target once all of it was written; a file replaced keeps its permission bits (and its owner where the
// process may set it). A refusal, a failed write or an object destroyed before commit leaves the target as
// it was and no temporary file. Appending (the append flag) writes the target itself, opened with no link
// followed and checked to be a regular file; a discarded append cuts the file back to its length at open
// (and removes it when open made it). Nothing here blocks on a FIFO or device.
class FIO_OUTPUT_FILE {
  public:
    explicit FIO_OUTPUT_FILE(std::string target, bool append = false);
    ~FIO_OUTPUT_FILE();  // an uncommitted temporary is removed, an uncommitted append cut back
    FIO_OUTPUT_FILE(const FIO_OUTPUT_FILE&) = delete;
    FIO_OUTPUT_FILE& operator=(const FIO_OUTPUT_FILE&) = delete;

    // Checks the target and creates the temporary (opens the target when appending); false with the
    // reason.
    bool open();
    // What is written here goes to the temporary as it is written.
    std::ostream& stream() { return m_stream; }
    // The temporary file, for a writer that writes it by name or descriptor itself (after open); the
    // target when appending.
    const std::string& temporary_path() const { return m_temporary; }
    int descriptor() const { return m_fd; }
    // Writes the rest of the stream's text, closes the temporary and renames it over the target;
    // written_whole false (the caller's own writes failed) discards it. False with the reason when
    // nothing was put in place.
    bool commit(bool written_whole = true);
    void discard();

    const std::string& target() const { return m_target; }
    // Why the file was not written ("it is a folder", ...); "" after a success.
    const std::string& reason() const { return m_reason; }
    // The errno that stands for the reason (EISDIR for a folder, ENXIO for a FIFO, EACCES for a read-only
    // file, ...); 0 after a success.
    int error_number() const { return m_error; }
    // "cannot write PATH: REASON".
    std::string error() const;

  private:
    bool fail(std::string reason, int code);
    bool open_append();

    std::string m_target;
    std::string m_temporary;
    std::string m_reason;
    int m_error = 0;
    bool m_append = false;
    bool m_made = false;       // appending: open made the file
    int64_t m_start_size = 0;  // appending: the file's length at open
    int m_fd = -1;
    FIO_DESCRIPTOR_BUFFER m_buffer;
    std::ostream m_stream{&m_buffer};
};

// Why an output file may not be written at the path ("it is a FIFO", "it is a device", "it is read-only",
// "its folder does not exist", ...); "" when the path does not exist or is a regular file the process may
// write, in a folder the process may write. Reads what the path is, never opens it.
std::string fio_output_target_refusal(const std::string& path);
// Removes the temporaries FIO_OUTPUT_FILE left beside the target (".<name>.<pid>.<n>.tmp") whose writing
// process has ended, as one killed while writing leaves them; those of a live process stay.
void fio_remove_ended_temporaries(const std::string& target);

// The one way a file is read. open never blocks: the path is opened without waiting (a FIFO with no
// writer, a device) and then checked, so that a folder, FIFO, socket or device is refused like a missing
// or unreadable file, with the reason ("it is a FIFO", "it does not exist", ...). Links are followed.
class FIO_INPUT_FILE {
  public:
    explicit FIO_INPUT_FILE(std::string path);
    ~FIO_INPUT_FILE();
    FIO_INPUT_FILE(const FIO_INPUT_FILE&) = delete;
    FIO_INPUT_FILE& operator=(const FIO_INPUT_FILE&) = delete;

    bool open();
    bool is_open() const { return m_fd >= 0; }
    // The file's bytes, read as they are taken (a failed read sets the stream's bad bit).
    std::istream& stream() { return m_stream; }
    int descriptor() const { return m_fd; }
    int64_t size() const { return m_size; }
    // The whole file; false with the reason when it could not be read.
    bool read_all(std::string& bytes);
    void close();

    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }
    int error_number() const { return m_error; }
    // "cannot read PATH: REASON".
    std::string error() const;

  private:
    bool fail(std::string reason, int code);

    std::string m_path;
    std::string m_reason;
    int m_error = 0;
    int m_fd = -1;
    int64_t m_size = 0;
    FIO_DESCRIPTOR_BUFFER m_buffer;
    std::istream m_stream{&m_buffer};
};

// The whole file at the path through FIO_INPUT_FILE; false, with the reason in *why when given, when it
// is refused or could not be read (bytes is then empty).
bool fio_read_file(const std::string& path, std::string& bytes, std::string* why = nullptr);
// Why the path may not be read ("it is a folder", ...), "" when it is a regular file that opens for
// reading; opens it without waiting and closes it again.
std::string fio_input_refusal(const std::string& path);

// (The C library's st_ctime is a macro, so the fields have their own names.)
struct FIO_STAT {
    int64_t size = 0;
    int64_t creation_time = 0;  // seconds since the epoch
};

// Attribute bit of a directory entry that is a sub-directory.
constexpr unsigned FIO_FIND_SUBDIR = 0x10;

struct FIO_FIND_DATA {
    unsigned attrib = 0;
    int64_t size = 0;
    std::string name;
};

// File-system types of source files by the extension of the name (any case): 5 Verilog (".v"),
// 7 VHDL (".vhd", ".vhdl"), 8 SystemVerilog (".sv"), 12 memory initialisation (".mif"), 13
// hexadecimal (".hex"), 46 Tcl script (".tcl"), 47 SDC constraints (".sdc"), 131 report (".rpt");
// 0 for any other name.
int fio_get_file_type(const std::string& filename);
// The description of a file-system type ("Verilog HDL File", ...); "" for a type without one.
std::string fio_get_file_description(int type);
// The full path (absolute, "." and ".." resolved lexically) of a path, as the wide text files are opened
// with; a relative path is taken from the current directory.
std::wstring fio_get_unc_full_path(const std::string& path);
