// The assembler's scripting layer: the project interface the assembler implements, and the scripting
// interface that makes, assembles and keeps SOF images.
//
// Stand-in model: one SOF slot per process. create_sof takes the project (not owned) into slot 0 and
// returns 0, replacing what the slot held. assemble_sof builds the configuration image from the
// project: 64 bytes of a simple generator seeded by the part name and the JTAG user code. The
// checksum is the 32-bit sum of the image bytes (0 for an unassembled SOF). The project must outlive
// its slot's use; release_sof empties the slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ASM2_IPROJECT {
  public:
    virtual ~ASM2_IPROJECT();
    virtual const char* get_part_name() const = 0;
    virtual const char* get_sof_path() const = 0;
    virtual uint32_t get_jtag_user_code() const = 0;
    // The design hash bytes.
    virtual const std::string& get_design_hash() const = 0;
    // The packed debug files for the programming data; null when there are none.
    virtual const std::string* get_packed_debug_files() const = 0;

  protected:
    ASM2_IPROJECT() = default;
    ASM2_IPROJECT(const ASM2_IPROJECT&) = default;
    ASM2_IPROJECT& operator=(const ASM2_IPROJECT&) = default;
};

struct ASM2_SOF {
    ASM2_IPROJECT* project = nullptr;
    bool assembled = false;
    std::vector<uint8_t> image;
    std::string path;
};

class ASM2_ISCRIPTING0 {
  public:
    // The SOF index (0) for the project; -1 for a null project.
    int create_sof(ASM2_IPROJECT* project);
    bool assemble_sof(int index);
    void set_sof_path(int index, const std::string& path);
    uint32_t get_sof_checksum(int index) const;
    // The SOF of the index; null for an index that holds none.
    const ASM2_SOF* get_sof(int index) const;
    void release_sof(int index);

  private:
    ASM2_SOF m_slot;
};

// The process's scripting interface.
ASM2_ISCRIPTING0* asm2_get_iscripting0();
