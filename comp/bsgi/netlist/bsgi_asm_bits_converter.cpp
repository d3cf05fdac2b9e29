/*
 * Turns the attributes of a configuration-bit instance into assembled bits and those bits into
 * text. One process-wide converter, built over the current device, keeps the attribute reader, bit
 * store, bit translator and type table of a single assembler instance. A conversion reads the
 * attributes into a handle, translates them into scratch bits, checks for conflicts and then
 * copies the result into the bit store's object for the type. The free functions at the end let a
 * caller ask first whether a converter can be built, and fetch one segment as a string.
 */
#include "netlist/bsgi_asm_bits_converter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iostream>
#include <vector>

#include "bsgi_asm_bits_sys.h"
#include "bsgi_assert.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for a negative char value.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Set once the process's converter exists.
bool s_converter_built = false;

}  // namespace

BSGI_ASM_BITS_CONVERTER& BSGI_ASM_BITS_CONVERTER::get_instance() {
    static BSGI_ASM_BITS_CONVERTER* const s_converter = new BSGI_ASM_BITS_CONVERTER();
    // Set after the constructor has returned, so a construction that does not complete leaves
    // bsgi_asm_bits_unavailable making its own checks.
    s_converter_built = true;
    return *s_converter;
}

BSGI_ASM_BITS_CONVERTER::BSGI_ASM_BITS_CONVERTER() {
    DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    BSGI_ASSERT(dev_device != NULL);
    DEV_ASM_INFO* asm_info = dev_device->get_asm_info();
    BSGI_ASSERT(asm_info != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    BSGI_ASSERT(basic_info != NULL);
    if (!asm_info->load_data_from_pdb(basic_info))
        BSGI_INTERNAL_ERROR("Missing Assembler data");

    const DEV_PART_MANAGER part_manager;
    const DEV_PART_ENUM part = basic_info->get_part_enum();
    // A part is refused when it has the NO_POF trait without the READY trait; either having both
    // or lacking NO_POF lets it through.
    if (part_manager.test_part_trait_of(part, DEV_PART_TRAIT_NO_POF) &&
        !part_manager.test_part_trait_of(part, DEV_PART_TRAIT_READY))
        BSGI_INTERNAL_ERROR("Unsupported device for assembler.");

    ASMMDB_TYPE_FACTORY_REGISTRY* registry = asmmdb_get_type_factory_registry();
    const DEV_DEVICE_ENUM device = basic_info->get_device_enum();
    {
        // The register object is needed just to give the registry this device and part, so it is
        // dropped before the factory is looked up below.
        const std::unique_ptr<ASM2_IREGISTER> asm_register = cmp_asm2_create_iregister(registry);
        asm_register->set_device(device, part);
        asm_register->set_mode(1);
    }

    // A base device of 0 means there is none to use, and the device then stands as its own base.
    DEV_DEVICE_ENUM base_device = part_manager.get_base_device_of(device);
    if (base_device == 0)
        base_device = device;
    const std::string base_device_name = lower(dstr_get_debug_string(base_device));
    const std::string family_name = lower(dstr_get_debug_string(basic_info->get_family_enum()));

    // The instance gets a raw pointer to m_bcm2bits. The header declares m_bcm2bits before
    // m_instance, so on destruction the instance goes first; keep that order.
    m_bcm2bits = cmp_asm2_create_bcm2bits(family_name, base_device_name);
    m_type_factory = registry->get_factory(base_device_name);
    m_instance = cmp_asm2_create_iinstance_deprecated(m_type_factory, m_bcm2bits.get());

    // These four pointers are borrowed from m_instance and must not be deleted here.
    m_attribute_reader = m_instance->get_attribute_reader();
    ASM2_IBIT_MODEL* bit_model = m_instance->get_bit_model();
    m_bit_store = bit_model->get_bit_store();
    m_bit_translator = bit_model->get_bit_translator();
    m_type_table = bit_model->get_type_table();

    m_undefined_bit_to_0 = cfg_is_on("bsgi_set_undefined_bit_to_0", false);
}

// Shared body of the three public conversions. INTENT is whatever the attribute reader can make a
// handle from, while the type comes from the instance itself. The flattened flag selects between
// two spellings of the same assertions and does not change the bits.
template <class INTENT>
ASM2_ABITS* BSGI_ASM_BITS_CONVERTER::convert(const DBCM_INSTANCE& instance, const INTENT& intent,
                                             bool flattened) {
    const KSYM type = instance.get_type();
    const int type_id = m_type_table->get_type_id(type.str());
    if (!m_bit_store->has_type(type_id))
        return nullptr;

    // The handle is released and the scratch bits deleted on every way out.
    struct HANDLE_RELEASE {
        ASM2_IATTRIBUTE_READER* reader;
        ASM2_ATTRIBUTE_HANDLE* handle;
        ~HANDLE_RELEASE() { reader->release(handle); }
    } handle{m_attribute_reader, m_attribute_reader->make_handle(type, intent)};

    const std::unique_ptr<ASM2_ABITS> bits(m_bit_store->new_scratch_bits(type_id));
    // The destination is looked up by type id alone, so instances of the same type are not told
    // apart here; take what is needed from the result before converting another of that type.
    ASM2_ABITS* abits = m_bit_store->get_abits(type_id);
    if (flattened) {
        BSGI_ASSERT(bits != NULL);
        BSGI_ASSERT(abits != NULL);
    } else {
        BSGI_ASSERT(bits != nullptr);
        BSGI_ASSERT(abits != nullptr);
    }

    std::vector<ASM2_BIT_CONFLICT> conflicts;
    // Translation goes to the scratch bits, so a conflict is found before the store's bits are
    // touched.
    m_bit_translator->translate(*handle.handle, *bits, conflicts);
    if (!conflicts.empty()) {
        std::cout << m_bit_translator->conflict_report(*handle.handle, *bits, conflicts);
        // Flushed before the internal error is raised, so that the report is not left in the
        // buffer.
        std::cout.flush();
        BSGI_INTERNAL_ERROR("Assembler bit conflict (see above for details)");
    }
    m_bit_translator->copy(*bits, *abits);
    return abits;
}

ASM2_ABITS* BSGI_ASM_BITS_CONVERTER::get_abits(const DBCM_INSTANCE& instance,
                                               const DBCM_FLATTENED_INSTANCE& flattened) {
    return convert(instance, flattened, true);
}

ASM2_ABITS* BSGI_ASM_BITS_CONVERTER::get_abits_unflattened(const DBCM_INSTANCE& instance,
                                                           const DBCM_INSTANCE& intent) {
    return convert(instance, intent, false);
}

ASM2_ABITS* BSGI_ASM_BITS_CONVERTER::get_abits_unflattened(const DBCM_INSTANCE& instance,
                                                           const DBCM_FLAT_INSTANCE& intent) {
    return convert(instance, intent, false);
}

std::string BSGI_ASM_BITS_CONVERTER::get_bit_text(int i, int j, const ASM2_ABITS_FIELD& field) const {
    if (field.is_defined(i, j))
        return field.is_set(i, j) ? "1" : "0";
    return m_undefined_bit_to_0 ? "0" : "x";
}

// Segments lie end to end from position 0, so a segment starts at the sum of the widths before it.
// With widths 4, 8 and 2, segment 1 starts at 4 and the text runs from position 11 down to 4,
// eight characters.
std::string BSGI_ASM_BITS_CONVERTER::get_segment_bits(const ASM2_ABITS& abits, int kind,
                                                      size_t segment) const {
    const std::vector<int> segment_widths = abits.get_segment_widths(kind);
    BSGI_ASSERT(segment < segment_widths.size());
    const ASM2_ABITS_FIELD* field = abits.get_field(kind);
    int start = 0;
    for (size_t k = 0; k < segment; ++k)
        start += segment_widths[k];
    std::string text;
    for (int position = start + segment_widths[segment] - 1; position >= start; --position)
        text += get_bit_text(position, 0, *field);
    return text;
}

// Makes the constructor's device checks in the same order, but returns a reason where the
// constructor would raise an internal error. Once a converter exists the checks are skipped, as it
// stays bound to the device it was built for.
std::string bsgi_asm_bits_unavailable() {
    if (s_converter_built)
        return "";
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        return "no current device";
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (!device->get_asm_info()->load_data_from_pdb(basic_info))
        return "the current device has no assembler data";
    const DEV_PART_MANAGER part_manager;
    if (part_manager.test_part_trait_of(basic_info->get_part_enum(), DEV_PART_TRAIT_NO_POF) &&
        !part_manager.test_part_trait_of(basic_info->get_part_enum(), DEV_PART_TRAIT_READY))
        return "the current device is not supported by the assembler";
    return "";
}

// Returns false, leaving bits unchanged, both when the type has no assembler bits and when the
// segment is out of range; the range test here keeps the assertion in get_segment_bits from
// firing. Building the converter can raise an internal error, so ask bsgi_asm_bits_unavailable
// first.
bool bsgi_get_segment_bits(const DBCM_INSTANCE& instance, int kind, size_t segment, std::string& bits) {
    BSGI_ASM_BITS_CONVERTER& converter = BSGI_ASM_BITS_CONVERTER::get_instance();
    const ASM2_ABITS* abits = converter.get_abits(instance, DBCM_FLATTENED_INSTANCE(instance));
    if (abits == nullptr || segment >= abits->get_segment_widths(kind).size())
        return false;
    bits = converter.get_segment_bits(*abits, kind, segment);
    return true;
}
