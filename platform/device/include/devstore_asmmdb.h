// Assembler model database: the registry of type factories (one per base device), the block types
// with assembler bits and their field layouts, and the externals the assembler reaches configuration
// bits through.
//
// Stand-in model:
// - The registry makes the factory of a base-device name on first ask and keeps it for the process.
//   It records the set-up of the last assembler register made over it (device and part enums, mode;
//   -1 before any).
// - A factory lists block types with ids in the order added from 0. Every factory starts with the
//   block types of the sample's configuration-bit data (k_default_types). A type has a field of each
//   kind of k_field_kinds (2 CRAM data, 3 and 8 CFF segments, 4 ERAM data, 6 bead-bus segments, 9
//   AVMM data) with segment widths {4, 3}; tests may set others.
// - The bcm-to-bits converter records the family and base-device names it was made for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class ASMMDB_ITYPE_FACTORY {
  public:
    static const std::vector<std::string>& k_default_types();
    static const std::vector<int>& k_field_kinds();

    explicit ASMMDB_ITYPE_FACTORY(std::string base_device_name);
    const std::string& get_base_device_name() const { return m_base_device_name; }
    int get_type_count() const { return static_cast<int>(m_types.size()); }
    // The id of the type; -1 for a name the factory does not have.
    int find_type(const std::string& name) const;
    // The name of the id; "" for an id the factory does not have.
    std::string get_type_name(int id) const;
    // Adds the type with the default fields; its id (the id it has when known already).
    int add_type(const std::string& name);
    // The kinds of the type's fields in ascending order; none for an unknown id.
    std::vector<int> get_field_kinds(int id) const;
    // The segment widths of the type's field of the kind; none for a kind or id it lacks.
    std::vector<int> get_segment_widths(int id, int kind) const;
    // Gives the type a field of the kind with the widths (replacing the one it had).
    void set_segment_widths(int id, int kind, std::vector<int> widths);
    // Removes the type's field of the kind.
    void remove_field(int id, int kind);

  private:
    struct TYPE {
        std::string name;
        std::map<int, std::vector<int>> fields;
    };
    std::string m_base_device_name;
    std::vector<TYPE> m_types;
};

class ASMMDB_TYPE_FACTORY_REGISTRY {
  public:
    // The factory of the base device (the lower-case debug name), made on first ask.
    ASMMDB_ITYPE_FACTORY* get_factory(const std::string& base_device_name);
    // The register set-up recorded last.
    void record_device(int device, int part) {
        m_device = device;
        m_part = part;
    }
    void record_mode(int mode) { m_mode = mode; }
    int get_recorded_device() const { return m_device; }
    int get_recorded_part() const { return m_part; }
    int get_recorded_mode() const { return m_mode; }

  private:
    std::map<std::string, std::unique_ptr<ASMMDB_ITYPE_FACTORY>> m_factories;
    int m_device = -1;
    int m_part = -1;
    int m_mode = -1;
};

// The process's registry.
ASMMDB_TYPE_FACTORY_REGISTRY* asmmdb_get_type_factory_registry();

class ASMM_IEXTERNALS {
  public:
    // Turns configuration-bit attributes into assembler bits for one family and base device.
    class IATTRIBUTES_TO_BITS {
      public:
        IATTRIBUTES_TO_BITS(std::string family_name, std::string base_device_name)
            : m_family_name(std::move(family_name)), m_base_device_name(std::move(base_device_name)) {}
        virtual ~IATTRIBUTES_TO_BITS();
        IATTRIBUTES_TO_BITS(const IATTRIBUTES_TO_BITS&) = delete;
        IATTRIBUTES_TO_BITS& operator=(const IATTRIBUTES_TO_BITS&) = delete;
        const std::string& get_family_name() const { return m_family_name; }
        const std::string& get_base_device_name() const { return m_base_device_name; }

      private:
        std::string m_family_name;
        std::string m_base_device_name;
    };
};
