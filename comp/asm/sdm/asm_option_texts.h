// The text scanners of the SDM option data: pin assignments, integer and hexadecimal settings, slave-address
// slots, the EMIF and HPS hand-off texts and the GPIO usages. They need no settings or device access and post
// nothing: each returns what it read, and the caller turns it into fields, messages and debug lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
