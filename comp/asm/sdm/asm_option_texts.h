// The text scanners of the SDM option data: pin assignments, integer and hexadecimal settings, slave-address
// slots, the EMIF and HPS hand-off texts and the GPIO usages. They need no settings or device access and post
// nothing: each returns what it read, and the caller turns it into fields, messages and debug lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A pin assignment such as "SDM_IO5": a digit d makes the number n * 10 + d, any other character sets it
// back to 0, so the number is that of the last digit run when the text ends in a digit, else 0. A run too
// long for int32 saturates at 2147483647.
struct ASM_SDM_PIN_TEXT {
    int32_t number = 0;
    bool ends_in_digit = false;
    bool names_sdm_io = false;  // the text begins with "SDM_IO"
};
ASM_SDM_PIN_TEXT asm_scan_sdm_pin_text(std::string_view text);

// A decimal integer as std::stoi reads it (leading blanks, a sign, digits; the rest ignored). A text that
// does not begin with a number gives 0; a number beyond int32 is clamped to it.
int32_t asm_to_int(std::string_view text);

// The JTAG user code: an unsigned hexadecimal number as strtoul reads it with base 16 (leading blanks, a
// sign, an optional "0x"; no digits give 0). A value beyond 32 bits gives 4294967295.
uint32_t asm_jtag_user_code_of_text(std::string_view text);

// A PMBus slave address: a signed hexadecimal number as strtol reads it with base 16, clamped to int32 and
// kept as its 32-bit pattern.
uint32_t asm_slave_address_of_text(std::string_view text);

// The slot of a slave-address variable: the decimal digits of its name read left to right, every other
// character skipped (saturating at 2147483647).
uint32_t asm_slave_address_slot_of_name(std::string_view name);

// The EMIF text: whitespace-separated pairs "ECC" on|off, "MODE" x16|x32|x64, "RATE" 0|1, read pair by pair
// while a whole pair is left. The DDR mode follows from width and ECC (none 0; x16 1/2; x32 4/8; x64 16/32).
// Each unexpected key or value gives one debug line, in the order met; the value read before stays.
struct ASM_EMIF_MODE {
    int32_t ddr_mode = 0;
    int32_t data_rate = 0;
    std::vector<std::string> debug_lines;
};
ASM_EMIF_MODE asm_scan_emif_text(std::string_view text);

// The HPS hand-off text: whitespace-separated triples read to the end (an incomplete last one is dropped);
// only triples whose first word is "SDM" count, later ones overriding earlier ones.
struct ASM_HPS_TEXT {
    bool ddr_present = false;       // the last "SDM DDR n" has n 1 (atoi rules)
    bool ddr_requested = false;     // some "SDM DDR n" has n 1
    int32_t watchdog = 1;           // the last "SDM WACH w": WARM 0, COLD 1, C_RSU 2; 1 without one
    bool watchdog_illegal = false;  // some "SDM WACH w" has another word: the first such word is kept
    std::string illegal_watchdog_word;
};
ASM_HPS_TEXT asm_scan_hps_text(std::string_view text);

// The HPS memory records of a device with an HPS text asking for DDR ("SDM DDR 1").
struct ASM_HPS_DDR_RECORD {
    int32_t code = 0;
    int32_t value = 0;
    bool operator==(const ASM_HPS_DDR_RECORD&) const = default;
};

// Checks the base device (its user text, any case) of a family that has HPS memory records: base family 28
// takes "vt6", "vt8", "vt5", base family 48 "bk0", "bk1", "bk2", "bk4", "bk5", "bk7"; another prefix is an
// internal error. Returns whether the family has such records at all.
bool asm_check_hps_base_device(int32_t base_family, std::string_view base_device);

// The records for the DDR mode of the EMIF text, after the same check: base family 48 one record (0, v), v 2
// for DDR modes 1, 2, 4, 8, 3 for 16, 32, else 0; base family 28 (65536 + a, -1), a 5 for "vt8", 2 for "vt5",
// else 3, and for DDR modes 16 and 32 also (65536 + b, -1), b 4, 1, else 2; other families none.
std::vector<ASM_HPS_DDR_RECORD> asm_hps_sdm_ddr_records(int32_t base_family, std::string_view base_device,
                                                        int32_t ddr_mode);

// The usages of the enabled GPIO records, in list order: a usage longer than 17 characters beginning
// "mailbox feature: " gives the mailbox feature text (the rest; a later one replaces it), any other usage
// beginning "USER_RESET" sets the user-reset flag.
struct ASM_GPIO_FEATURES {
    std::string mailbox_feature;
    bool user_reset = false;
};
ASM_GPIO_FEATURES asm_scan_gpio_usages(const std::vector<std::string>& usages);

// Whether the mailbox feature text asks for "MailBox Abort": longer than 5 characters, and its first "abort;"
// is at its start or right after a ";".
bool asm_mailbox_feature_has_abort(std::string_view mailbox_feature);

// A placement region "X<x1> Y<y1> X<x2> Y<y2>": one blank is appended to the text; from start, the first
// `letter` and the first blank after it enclose a number (atoi rules, clamped to int32), which goes to out.
// Returns the blank's position; -1, out unchanged, when start is not inside the text or the letter or the
// blank is missing.
int asm_decode_region_coordinate(std::string_view text, char letter, int start, int* out);

// The four corners of a placement region in the order x1, y1, x2, y2; false when a corner is missing.
struct ASM_REGION_CORNERS {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};
bool asm_decode_region(std::string_view text, ASM_REGION_CORNERS* corners);

// A sector name of three parts joined by "_" (runs of "_" count as one): the prefix and two decimal
// integers as std::stoi reads them (a part that is no number, or one beyond int32, makes it false).
bool asm_parse_sector_name(std::string_view name, std::string* prefix, int* x0, int* x1);

// A sector instance met in a placement region, "core_<a>_<b>": the prefix before the first "_", a between
// the first two "_" and b after the second (atoi rules, an empty text 0). False when either "_" is missing
// or lies at index 100 or beyond.
struct ASM_CORE_SECTOR_NAME {
    std::string prefix;
    int a = 0;
    int b = 0;
};
bool asm_scan_core_sector_name(std::string_view name, ASM_CORE_SECTOR_NAME* sector);

// A device sector name with each "_" read as a blank: a word and two decimal integers (clamped to int32),
// the rest ignored, as sscanf "%s %d %d" reads them; the word has any length. False unless all three are
// read.
struct ASM_SECTOR_WORDS {
    std::string word;
    int x0 = 0;
    int x1 = 0;
};
bool asm_scan_sector_words(std::string_view name, ASM_SECTOR_WORDS* words);

// The positions of the INI list of unpowered transceiver tiles: tokens split at runs of blanks, commas and
// double quotes; in each, "_" is read as a blank and two decimal integers x0, x1 are read. Only tokens with
// both numbers, x0 0..2 and x1 0..1 count, in list order.
std::vector<std::pair<int, int>> asm_scan_unpowered_hssi_list(std::string_view text);
