// The bridge's access to the assembler model: the assembled bits of a configuration-bit instance of a
// block, and single bits and bit segments of them as text. One converter per process, built for the
// device current at its first use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "cmp_asm2.h"

class DBCM_FLATTENED_INSTANCE;
class DBCM_FLAT_INSTANCE;
class DBCM_INSTANCE;

class BSGI_ASM_BITS_CONVERTER {
  public:
    // Built on first use and never destroyed.
    static BSGI_ASM_BITS_CONVERTER& get_instance();

    // Over the current device, which must have assembler data and be supported by the assembler.
    BSGI_ASM_BITS_CONVERTER();
    BSGI_ASM_BITS_CONVERTER(const BSGI_ASM_BITS_CONVERTER&) = delete;
    BSGI_ASM_BITS_CONVERTER& operator=(const BSGI_ASM_BITS_CONVERTER&) = delete;

    // The block's assembled bits (the bit store's), or null when its type has no assembler bits. A
    // conflict writes the translator's report to standard output and is an internal error.
    ASM2_ABITS* get_abits(const DBCM_INSTANCE& instance, const DBCM_FLATTENED_INSTANCE& flattened);
    // The same for an instance that was not flattened: the intent is read from the given instance.
    ASM2_ABITS* get_abits_unflattened(const DBCM_INSTANCE& instance, const DBCM_INSTANCE& intent);
    // The same with the intent read from a flat instance of the dynamic flattener.
    ASM2_ABITS* get_abits_unflattened(const DBCM_INSTANCE& instance, const DBCM_FLAT_INSTANCE& intent);

    // "1", "0", or for an undefined value "x" ("0" with INI bsgi_set_undefined_bit_to_0).
    std::string get_bit_text(int i, int j, const ASM2_ABITS_FIELD& field) const;

    // The segment of the kind's field, highest position first; a segment the field lacks is an
    // internal error.
    std::string get_segment_bits(const ASM2_ABITS& abits, int kind, size_t segment) const;
    std::string get_cff_segment_bits(const ASM2_ABITS& abits, size_t segment) const {
        return get_segment_bits(abits, 3, segment);
    }
    std::string get_cff_segment_bits_kind8(const ASM2_ABITS& abits, size_t segment) const {
        return get_segment_bits(abits, 8, segment);
    }
    std::string get_beadbus_segment_bits(const ASM2_ABITS& abits, size_t segment) const {
        return get_segment_bits(abits, 6, segment);
    }

  private:
    template <class INTENT>
    ASM2_ABITS* convert(const DBCM_INSTANCE& instance, const INTENT& intent, bool flattened);

    std::unique_ptr<ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS> m_bcm2bits;
    ASMMDB_ITYPE_FACTORY* m_type_factory = nullptr;
    std::unique_ptr<ASM2_IINSTANCE> m_instance;
    ASM2_IATTRIBUTE_READER* m_attribute_reader = nullptr;
    ASM2_IBIT_STORE* m_bit_store = nullptr;
    ASM2_IBIT_TRANSLATOR* m_bit_translator = nullptr;
    ASM2_ITYPE_TABLE* m_type_table = nullptr;
    bool m_undefined_bit_to_0 = false;
};
