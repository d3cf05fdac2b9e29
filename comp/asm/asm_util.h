// bitforge's message factories, one per named row of asm_msg.def, its posting helper and its debug
// lines. Each factory returns a new message the caller owns; a warning or info whose ID the default
// message index suppresses comes back as the null warning or info. Errors are never suppressed.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_msg.h"

#define ASM_MSG_PARAMS_V ()
#define ASM_MSG_PARAMS_S (const std::string& a1)
#define ASM_MSG_PARAMS_SS (const std::string& a1, const std::string& a2)
#define ASM_MSG_PARAMS_D (uint32_t a1)
#define ASM_MSG_PARAMS_DD (uint32_t a1, uint32_t a2)
#define ASM_MSG_PARAMS_DS (uint32_t a1, const std::string& a2)
#define ASM_MSG_PARAMS_SD (const std::string& a1, uint32_t a2)
#define ASM_MSG_PARAMS_DSS (uint32_t a1, const std::string& a2, const std::string& a3)
#define ASM_MSG_PARAMS_SDSD (const std::string& a1, uint32_t a2, const std::string& a3, uint32_t a4)

#define ASM_MSG_CLASS_E MSG_E
#define ASM_MSG_CLASS_W MSG_W
#define ASM_MSG_CLASS_I MSG_I

#define ASM_MSG(kind, NAME, name, id, level, sig, text) \
    ASM_MSG_CLASS_##kind* asm_msg_##name ASM_MSG_PARAMS_##sig;
#define ASM_MSG_ID(id, kind)
#include "asm_msg.def"
#undef ASM_MSG
#undef ASM_MSG_ID

// Posts the message on the report, deletes it and returns what posting returned.
bool asm_post_message(MSG_POST* message, MSG_REPORT* report);

// A value from a user's file as a message shows it: at most k_shown_value_bytes bytes (never half a UTF-8
// character) and "…" when it is longer.
constexpr size_t k_shown_value_bytes = 256;
std::string asm_shown_value(const std::string& value);

// A debug line of the assembler, tag "ASM".
bool asm_debug_print(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class DBCM_CHIP;
class DBCM_VSECTIONS;

// The chip's virtual sections, made when it has none, for a section about to be stored; the debug lines
// carry the caller's tag.
DBCM_VSECTIONS* asm_vsections_to_write(DBCM_CHIP* chip, const char* tag);

// File streams that open a path in its full form: opening a stream that is open does nothing; a successful
// open clears the stream's state, a failed one sets its fail bit. The input stream reads the FIO_INPUT_FILE
// it opened once: only a regular file (a FIFO, folder or device fails to open, never waited on). The
// output stream is an FIO_OUTPUT_FILE
// its text streams to: a path it refuses (a link, a folder, a FIFO, a read-only file, ...) fails to open,
// and the file is put in place by close when every write succeeded; a stream destroyed open leaves the
// target as it was. The sharing flag is not used here.
class mervan_ifstream : public std::ifstream {
  public:
    ~mervan_ifstream() override;
    bool is_open() const;
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in, int sharing = 0);
    void close();

  private:
    std::unique_ptr<FIO_INPUT_FILE> m_input;
};

class mervan_ofstream : public std::ofstream {
  public:
    ~mervan_ofstream() override;
    bool is_open() const;
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::out, int sharing = 0);
    // False when the file was not put in place; reason() then says why.
    bool close();
    // Puts what was written so far in place and stays open, appending what follows to the file; false,
    // with the reason, when it could not.
    bool publish();
    const std::string& reason() const { return m_reason; }

  private:
    std::unique_ptr<FIO_OUTPUT_FILE> m_output;
    std::string m_reason;
};

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;

// What the report tables need of the device: the CRC clock divisor of the chip entry.
class ASM_RPT_DATA_CACHE {
  public:
    explicit ASM_RPT_DATA_CACHE(const CDB_CHIP_DB_ENTRY* chip);
    virtual ~ASM_RPT_DATA_CACHE();
    int32_t get_crc_clock_divisor() const { return m_crc_clock_divisor; }

  protected:
    int32_t m_crc_clock_divisor;
};

// Turns the run's report lines into the generated-files table, the CRC table and one settings table
// per settings line, filed in that order in the current folder of the facade's flow report.
void asm_create_report_tables(CMP_FACADE* facade, std::vector<std::string> lines,
                              const ASM_RPT_DATA_CACHE& cache, const CDB_CHIP_DB_ENTRY* chip);

// The memory debug line at a checkpoint of the run (INI asm_report_memory, read once per process).
void asm_report_memory_usage(const char* label);
