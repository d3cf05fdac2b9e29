/*
 * Exercises the assembler layer from its registries and device data to the written SOF file and
 * back through the reader. In the scripting test a project object answers questions, and its slot
 * is created, assembled, written and released by index. Other tests encode and decode a design,
 * set bits in an image and look up device tables. The model registry, the configuration manager,
 * the current device and the recorded check calls are shared across the process, so the tests
 * reset what they use. Scratch paths carry the process id to keep parallel runs apart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmp_asm2.h"
#include "cmp_asmcc.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "progout_pgmio.h"
#include "store_asmdb.h"
#include "store_constra.h"

namespace asm_platform_test {

// Counts its live instances, so a test sees when the registry frees one.
struct COUNTED {
    // Keeps a reference to the test's counter, so the counter must outlive each instance. An
    // instance still registered when the counter goes out of scope would later decrement a dead
    // variable.
    explicit COUNTED(int& live) : m_live(live) { ++m_live; }
    ~COUNTED() { --m_live; }
    int& m_live;
};

TEST(AsmModel, OwnsTheOptionsAndQuestionsRegisteredWithIt) {
    ASM_MODEL::reset();
    int live = 0;
    ASM_MODEL::register_asm_options(new COUNTED(live));
    // The second registration replaces the first and frees it: the count rises to 2 while both
    // exist and is back at 1 afterwards.
    ASM_MODEL::register_asm_options(new COUNTED(live));
    EXPECT_EQ(live, 1);
    ASM_MODEL::register_netlist_faq(new ASMCC_NETLIST_FAQ(2, true, true, true, false));
    EXPECT_NE(ASM_MODEL::get_netlist_faq(), nullptr);
    ASM_MODEL::unregister_netlist_faq();
    EXPECT_EQ(ASM_MODEL::get_netlist_faq(), nullptr);
    {
        const DEV_PART_MANAGER run_local;
        ASM_MODEL::register_dev_part_manager(&run_local);
        // The path argument is a temporary that is gone when this statement ends, so reading "/p"
        // back after the block requires the registry to hold its own. The manager is only compared
        // with null there.
        ASM_MODEL::register_project_path(FIO_PATH("/p"));
    }
    ASSERT_NE(ASM_MODEL::get_project_path(), nullptr);
    EXPECT_EQ(ASM_MODEL::get_project_path()->fullpath(), "/p");
    EXPECT_NE(ASM_MODEL::get_dev_part_manager(), nullptr);
    // The log keeps registrations and removals in call order, repeats included. The getter calls
    // made in between leave no entry.
    EXPECT_EQ(ASM_MODEL::get_registration_log(),
              (std::vector<std::string>{"register_asm_options", "register_asm_options",
                                        "register_netlist_faq", "unregister_netlist_faq",
                                        "register_dev_part_manager", "register_project_path"}));
    // Frees the options that are still registered and empties the log. It has to run while live is
    // in scope, because the destructor writes to it.
    ASM_MODEL::reset();
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(ASM_MODEL::get_registration_log().empty());
}

TEST(AsmDatabase, NamesAndSelectsOfAnArchgroup) {
    EXPECT_EQ(asmdb_get_debug_string(ASMDB_ARCH_GROUP_BLOCK_NO_TYPE), "BLOCK_NO_TYPE");
    // Lookup by name accepts other letter cases, as "m20k" and "Mux" show, and an unknown name
    // gives the INVALID value and not an error.
    EXPECT_EQ(asmdb_get_asmdb_arch_group_block_type_by_string("m20k"), ASMDB_ARCH_GROUP_BLOCK_M20K);
    EXPECT_EQ(asmdb_get_asmdb_arch_group_block_type_by_string("nothing"), ASMDB_ARCH_GROUP_BLOCK_INVALID);
    EXPECT_EQ(asmdb_get_asmdb_arch_group_type_by_string("Mux"), ASMDB_ARCH_GROUP_TYPE_MUX);
    // The last three numbers are 3 elements, 2 bits per element and base address 10. Elements 0 to
    // 2 and selects 0 to 3 are therefore legal, and the two refused calls each step one past a
    // limit.
    const ASMDB_ARCH_GROUP group({ASMDB_ARCH_GROUP_TYPE_MUX, 0, ASMDB_ARCH_GROUP_BLOCK_LAB, 3, 2, 10});
    ASMDB_SETTING_STREAMS settings;
    EXPECT_TRUE(group.is_select_legal(2, 3, settings));
    EXPECT_FALSE(group.is_select_legal(3, 0, settings));
    EXPECT_FALSE(group.is_select_legal(0, 4, settings));
    // Calls append to the same stream. Element 1 starts at 10 + 1 * 2 = 12, and select 2 is binary
    // 10 with the low bit first, giving {12, 0} and {13, 1}. The RAM select adds the single entry
    // {15, 1}. "1" then writes select 1 to all three elements, six entries from 10 to 15, and "x"
    // adds nothing, which makes nine.
    group.get_element_settings(1, 2, settings);
    group.get_ram_select_settings(2, 3, true, settings);
    group.get_all_element_settings("1", settings);
    group.get_all_element_settings("x", settings);
    EXPECT_EQ(settings.settings(),
              (std::vector<DB_BIT_SETTING>{
                  {12, 0}, {13, 1}, {15, 1}, {10, 1}, {11, 0}, {12, 1}, {13, 0}, {14, 1}, {15, 0}}));
}

// A project of the scripting layer: fixed answers, the hashes and device-script calls it was handed.
class PROJECT : public ASM2_IPROJECT {
  public:
    const char* get_part_name() const override { return "part_a"; }
    DBCM_CHIP* get_dbcm_chip() const override { return nullptr; }
    DBCM_DEVICE* get_dbcm_device() const override { return nullptr; }
    const ASM2_IPARTITIONS* get_pr_partitions() const override { return &cmp_asm2_get_empty_partitions(); }
    const ASM2_IPARTITIONS* get_ed_partitions() const override { return &cmp_asm2_get_empty_partitions(); }
    // This call and the three hash setters push into one list, so a test can check their order
    // relative to each other as well as their arguments.
    void device_specific_tcl() override { m_calls.push_back("device_specific_tcl"); }
    KGL::FOREST<int, int>* get_crf_re_network() const override { return nullptr; }
    ASM2_IROUTE_INFO* get_route_info() const override { return nullptr; }
    int get_route_info_first() const override { return 7; }
    int get_route_info_second() const override { return 8; }
    // The pointer refers to m_path's own buffer, so a caller may not keep it across a change of
    // m_path.
    const char* get_sof_path() const override { return m_path.c_str(); }
    uint32_t get_jtag_user_code() const override { return 0x1234; }
    bool get_setting_1319() const override { return false; }
    void set_cvp_hash(const char* hash) override { m_calls.push_back(std::string("cvp ") + hash); }
    void set_io_hash(const char* hash) override { m_calls.push_back(std::string("io ") + hash); }
    std::unique_ptr<ASM2_SDM_OPTION_LIST> get_sdm_option_list() const override {
        return std::make_unique<ASM2_SDM_OPTION_LIST>(ASM2_SDM_OPTION_LIST{{1, 2}, {3, -4}});
    }
    void set_hpio_hash(const char* hash) override { m_calls.push_back(std::string("hpio ") + hash); }
    const ASM2_SLD_DATA* get_sld_data() const override { return &m_sld; }
    int32_t get_pof_id() const override { return 4; }
    // Ignores the value, so get_pof_id() stays 4 and the pof_id line in the file can be predicted.
    void set_pof_id(int32_t) override {}
    const std::string& get_design_hash() const override { return m_hash; }
    int32_t get_initial_index() const override { return -1; }
    uint32_t get_pr_pof_id() const override { return 0xFFFFFFFFu; }
    bool has_mailbox_abort_feature() const override { return true; }
    bool get_setting_1432() const override { return true; }
    std::string m_path;
    // Two raw bytes, not text: they appear in the file as the hex digits 01AB.
    std::string m_hash = std::string("\x01\xAB", 2);
    std::string m_debug = "DBG";
    // Points at this object's m_debug, so a copied PROJECT would still refer to the original's
    // string. The 3 in "debug 3" of the file is the length of "DBG".
    ASM2_SLD_DATA m_sld{nullptr, &m_debug, 1, 0, 0, 3};
    std::vector<std::string> m_calls;
};

// Reads in binary mode so that image bytes arrive unchanged. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AsmScripting, TheSofSlotAsksTheProjectAssemblesAndWritesIt) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("asm_platform_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    PROJECT project;
    // Set before the project is handed over, because the path is one of the answers stored in the
    // file, as the sof_path line checked further down shows.
    project.m_path = (dir / "a.sof").string();
    ASM2_ISCRIPTING0* scripting = asm2_get_iscripting0();
    // A null project gives -1 and uses up no slot: the next call still gets index 0.
    EXPECT_EQ(scripting->create_sof(nullptr), -1);
    const int index = scripting->create_sof(&project);
    EXPECT_EQ(index, 0);
    // Creating the slot already runs the device script and then hands over the three hashes, in
    // this order and before anything is assembled.
    EXPECT_EQ(project.m_calls,
              (std::vector<std::string>{"device_specific_tcl", std::string("cvp ") + ASM2_CANNED_CVP_HASH,
                                        std::string("io ") + ASM2_CANNED_IO_HASH,
                                        std::string("hpio ") + ASM2_CANNED_HPIO_HASH}));
    EXPECT_EQ(scripting->get_sof_checksum(index), 0U);
    std::vector<std::string> lines;
    // The form that takes only an index writes to the path remembered from write_sof, so it fails
    // until that has succeeded once. An empty path is refused as well.
    EXPECT_FALSE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(index, lines));  // no path yet
    EXPECT_FALSE(scripting->write_sof(index, ""));
    ASSERT_TRUE(scripting->assemble_sof(index));
    ASSERT_TRUE(scripting->write_sof(index, project.get_sof_path()));
    const std::string text = file_text(project.m_path);
    // The checksum is the written file's.
    EXPECT_EQ(scripting->get_sof_checksum(index),
              asm2_image_checksum(std::vector<uint8_t>(text.begin(), text.end())));
    char checksum[16];
    // This second checksum covers the image alone and stands in the file's header, whereas
    // get_sof_checksum() covers all bytes of the written file, header included.
    std::snprintf(checksum, sizeof checksum, "0x%08X", asm2_image_checksum(scripting->get_sof(index)->image));
    // rfind with position 0 can match only at the start, so this is a prefix test: the header
    // lines must come first and in this order, with the image size last before the image bytes.
    EXPECT_EQ(text.rfind(std::string("KORVANE-SOF 1\npart part_a\njtag_user_code 0x00001234\nchecksum ") +
                             checksum + "\ndesign_hash 01AB\nimage " +
                             std::to_string(scripting->get_sof(index)->image.size()) + "\n",
                         0),
              0U);
    EXPECT_NE(text.find("\ndebug_files 3\nDBG\n"), std::string::npos);
    // Each pattern includes the line breaks on both sides, so it matches a whole line. Without
    // them "pof_id 4" would also match the start of a longer number.
    for (const char* answer :
         {"\npart_name part_a\n", "\npr_partitions 0\n", "\nroute_info null\n", "\nroute_info_first 7\n",
          "\nroute_info_second 8\n", "\njtag_user_code 0x1234\n",
          "\nsld_data crc null debug 3 pfl 1 sfl 0 quad_pfl 0 sfl_version 3\n", "\ndesign_hash 01AB\n",
          "\npof_id 4\n", "\npr_pof_id 0xFFFFFFFF\n", "\nsdm_option_list 1:2 3:-4\n", "\nmailbox_abort 1\n"})
        EXPECT_NE(text.find(answer), std::string::npos) << answer;
    // The SOF reader gives the answers back.
    PGMIO_BITFIELD* image = nullptr;
    PGMIO_SENSITIVITY_MAP* sensitivity = nullptr;
    PGMIO_PR_MASK* pr_mask = nullptr;
    PGMIO_REGION_MASK* region_mask = nullptr;
    std::string part;
    // The reader allocates the image and hands it over through the reference; the caller owns it
    // and deletes it below.
    ASSERT_TRUE(
        PGMIO_ASSEMBLER_SCRIBE::read_pof(project.m_path, image, sensitivity, pr_mask, region_mask, part));
    EXPECT_EQ(image->debug_files, "DBG");
    EXPECT_EQ(image->project_answers.rfind("part_name part_a\nsof_path " + project.m_path + "\n", 0), 0U);
    delete image;
    // The writer's form writes the same SOF with its report lines.
    pgmio_set_written_file_lines({"extra ; /x.pmsf"});
    ASSERT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(index, lines));
    pgmio_set_written_file_lines({});
    EXPECT_EQ(lines, std::vector<std::string>{"extra ; /x.pmsf"});
    // Writing the slot again must give the same bytes, so the extra report lines may not leak into
    // the file itself.
    EXPECT_EQ(file_text(project.m_path), text);
    scripting->release_sof(index);
    EXPECT_EQ(scripting->get_sof(index), nullptr);
    std::filesystem::remove_all(dir);
}

// What a partition set is made for.
struct REVISION_INFO : public ASM2_IPROJECT_REVISION_INFO {
    const char* get_output_directory() const override { return directory.c_str(); }
    const char* get_file_name() const override { return file_name.c_str(); }
    // at() throws for an index without a record. The sensitivity map case supplies no records, so
    // a set of that kind must not ask for one.
    const PR_REGION_RECORD& get_region(size_t index) const override { return records.at(index); }
    // Returned by reference because the set adds the paths it wrote, which the test then reads
    // from files.
    std::vector<std::string>& get_file_list() override { return files; }
    std::string directory;
    std::string file_name;
    std::vector<PR_REGION_RECORD> records;
    std::vector<std::string> files;
};

TEST(AsmScripting, APartitionSetWritesAFilePerRegionNotSkipped) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("asm_partitions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Just the last part of a dotted name reaches the output: "x.y.pr_a" appears as pr_a in both
    // the file name and the report line.
    DBCM_REGIONS regions;
    regions.add_region("x.y.static", false);
    regions.add_region("x.y.pr_a", true);
    regions.add_region("x.y.pr_b", false);
    // The entries of skip follow the order of the regions above, so {true, false, false} leaves
    // out static. The region name goes before the extension, turning rev.pmsf into rev.pr_a.pmsf.
    // Kind 0 gives partially masked SOFs and kind 1 sensitivity maps.
    struct CASE {
        int kind;
        std::string file_name;
        std::vector<bool> skip;
        std::vector<std::string> lines;
    } cases[] = {
        {0,
         "rev.pmsf",
         {true, false, false},
         {"Partially masked SOF pr_a ; " + (dir / "rev.pr_a.pmsf").string(),
          "Partially masked SOF pr_b ; " + (dir / "rev.pr_b.pmsf").string()}},
        {0,
         "rev.msf",
         {false, false, true},
         {"Partially masked SOF static ; " + (dir / "rev.static.msf").string(),
          "Partially masked SOF pr_a ; " + (dir / "rev.pr_a.msf").string()}},
        {1,
         "rev.smh",
         {},
         {"Sensitivity map static ; " + (dir / "rev.static.smh").string(),
          "Sensitivity map pr_a ; " + (dir / "rev.pr_a.smh").string(),
          "Sensitivity map pr_b ; " + (dir / "rev.pr_b.smh").string()}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file_name);
        REVISION_INFO info;
        info.directory = dir.string();
        info.file_name = c.file_name;
        for (const bool skip : c.skip) {
            info.records.emplace_back();
            info.records.back().skip = skip;
        }
        // Creating the set also writes its files: no other call comes between this one and the
        // checks that read them.
        const std::unique_ptr<ASM2_IPARTITIONS> set = cmp_asm2_create_ipartitions(regions, c.kind, info);
        EXPECT_EQ(set->get_file_lines(), c.lines);
        EXPECT_EQ(set->get_partition_count(), static_cast<int>(c.lines.size()));
        ASSERT_EQ(info.files.size(), c.lines.size());
        for (size_t i = 0; i < info.files.size(); ++i) {
            // The path starts 3 characters after the found position, the length of " ; ". The size
            // assertion above keeps both lists in step for the indexing.
            EXPECT_EQ(c.lines[i].substr(c.lines[i].find(" ; ") + 3), info.files[i]);
            EXPECT_EQ(file_text(info.files[i]).rfind("KORVANE-SOF 1\n", 0), 0U);
        }
    }
    EXPECT_EQ(cmp_asm2_get_empty_partitions().get_partition_count(), 0);
    std::filesystem::remove_all(dir);
}

TEST(AsmScripting, TheImageDecodesBackAndRefusesWhatIsNoImage) {
    ASM2_DESIGN design;
    // The values cover the edge cases of the format: a site with two masks and one with none,
    // all-ones and negative numbers, both port directions, and a section whose text holds a zero
    // byte.
    design.sites = {{7, 9, 202, 3, 12, 0x10, {{0, 0, 0x6996}, {1, 2, 0xFF}}},
                    {8, 9, 202, 0, 0xFFFFFFFFu, 0, {}}};
    design.ports = {{7, true, 0, 0}, {8, false, 3, 1}};
    design.routes = {{0, -1, 0, -1}, {1, 0, static_cast<int32_t>(0x80000028u), -1}, {3, 1, 1, -1}};
    design.options.part = "part_a";
    design.options.jtag_user_code = 0x1234;
    design.options.source_netlist = 2;
    design.options.flags = 5;
    design.options.block_lists[1] = {4, 6};
    design.options.sections = {{"OPTIONS", std::string("a\0b", 3)}};
    const std::vector<uint8_t> cram = asm2_encode_design(design);
    EXPECT_EQ(asm2_decode_design(cram), design);
    EXPECT_EQ(asm2_encode_design(ASM2_DESIGN()).size(), 71U);
    // The hash covers the netlist, not the options.
    ASM2_DESIGN other_options = design;
    // Changing just an option must leave the netlist hash alone but alter the checksum, which runs
    // over the entire encoded image.
    other_options.options.jtag_user_code = 1;
    EXPECT_EQ(asm2_netlist_hash_text(other_options), asm2_netlist_hash_text(design));
    EXPECT_NE(asm2_image_checksum(asm2_encode_design(other_options)), asm2_image_checksum(cram));
    EXPECT_EQ(asm2_netlist_hash_text(design).size(), 32U);
    EXPECT_EQ(asm2_image_checksum({}), 0U);

    // Overwrites bytes in a copy and keeps the length, so at plus the number of bytes must stay
    // within the image.
    const auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> changed = cram;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at));
        return changed;
    };
    // The offsets follow the encoding, so a change of layout or of the sites above shifts them. A
    // site takes 26 bytes plus 12 per mask, with the mask count at its byte 24. The sites start at
    // 16 + 4 = 20; 50 bytes for the first and 26 for the second lead to 96. The next section's
    // 8-byte header, the 4-byte count and the port's 4-byte first field then put the output mark
    // at 112.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(cram.begin(), cram.end() - 1)},
        {"one byte more",
         [&] {
             std::vector<uint8_t> longer = cram;
             longer.push_back(0);
             return longer;
         }()},
        {"another magic", with(0, {'X'})},
        {"a newer version", with(4, {2})},
        {"a section length past the end", with(12, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"a site count past the section", with(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"a mask count past the section", with(16 + 4 + 24, {0xFF, 0xFF})},
        {"an output mark other than 0 and 1", with(16 + 4 + (26 + 2 * 12) + 26 + 8 + 4 + 4, {2})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(asm2_decode_design(c.bytes).has_value());
    }
}

TEST(AsmConfigurationBits, TheManagerIsMadeOnceWithAChipOfTheCurrentDevice) {
    // Needs a process in which no manager exists yet. The device is created next, because the
    // manager's chip takes its part from the current device.
    ASSERT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(3)));
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_or_create_instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(DBCM_DB_MANAGER::get_or_create_instance(), manager);
    ASSERT_NE(manager->get_chip(0), nullptr);
    EXPECT_EQ(manager->get_chip(0)->get_part_enum(), static_cast<DEV_PART_ENUM>(3));
    DBCM_CHIP* chip = manager->get_chip(0);
    EXPECT_EQ(chip->get_device()->get_block_types(), DBCM_DEVICE::dbcm_default_block_types());
    EXPECT_EQ(chip->get_vsections(), nullptr);
    chip->create_vsections()->add("OPTIONS", 1, 10, "a", true);
    EXPECT_EQ(manager->get_chip(0)->get_vsections()->find_last("OPTIONS")->bytes, "a");
    EXPECT_EQ(chip->get_vsections()->find_last("HANDOFF"), nullptr);
    // Calls recorded earlier would upset the count of one expected below.
    constra_clear_check_calls();
    constra_check_bcm_chip(chip, {"x"}, {"y"});
    ASSERT_EQ(constra_check_calls().size(), 1U);
    EXPECT_EQ(constra_check_calls()[0].second_list, std::vector<std::string>{"y"});
    // Clears the manager and the device, so that the null check at the top holds again when the
    // test is repeated in the same process.
    DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
    DMGR_UTILITY::destroy_device();
}

TEST(AsmDeviceData, CramColumnsAndHpsCoresOfTheDevices) {
    const struct {
        int part;
        int cram_columns;  // 0: none given
        int cores;
    } cases[] = {{3, 100, 0}, {2, 100, 2}, {1, 120, 0}, {4, 0, 0}};
    // A missing column count still reads as 0, so callers must use is_valid_int_enum() to tell
    // "not given" from a real value. Part 4 covers this case.
    for (const auto& c : cases) {
        const DEV_DEVICE device(static_cast<DEV_PART_ENUM>(c.part));
        const DEV_BASIC_INFO* info = device.get_basic_info();
        EXPECT_EQ(info->is_valid_int_enum(DEV_BASIC_INFO_INT_CRAM_COLS), c.cram_columns != 0) << c.part;
        EXPECT_EQ(info->get_int_data(DEV_BASIC_INFO_INT_CRAM_COLS), c.cram_columns) << c.part;
        EXPECT_EQ(info->get_resource_count(DEV_RESOURCE_CPU_CORE), c.cores) << c.part;
    }
}

TEST(AsmBitfield, SilentSetBitsWritesEachSpaceAndSkipsTheRest) {
    auto* image = new PGMIO_BITFIELD();
    image->cram.assign(2, 0);
    image->cff.assign(1, 0xFF);
    image->option_bits.assign(1, 0);
    ASM_BITFIELD bitfield(image);
    EXPECT_EQ(bitfield.get_unvm_base_address(), nullptr);
    EXPECT_EQ(bitfield.get_num_cram_bits(), 16u);
    // The high bits of an address select the space, the low bits the position within it. Address 9
    // is byte 1, bit 1 of the CRAM, hence 0x02. 0xA0000002 clears bit 2 of the CFF byte, turning
    // 0xFF into 0xFB, and 0x88000007 sets bit 7 of the option bits, giving 0x80. The last two
    // addresses leave all three arrays untouched.
    bitfield.silent_set_bits({{9, 1},
                              {16, 1},  // past the CRAM bits
                              {static_cast<int32_t>(0xA0000002u), 0},
                              {static_cast<int32_t>(0x90000000u), 1},  // no UNVM bits
                              {static_cast<int32_t>(0x88000007u), 1},
                              {static_cast<int32_t>(0xC0000001u), 1},
                              {static_cast<int32_t>(0x80000001u), 1}});
    EXPECT_EQ(image->cram, (std::vector<uint8_t>{0x00, 0x02}));
    EXPECT_EQ(image->cff, std::vector<uint8_t>{0xFB});
    EXPECT_EQ(image->option_bits, std::vector<uint8_t>{0x80});
    // Setting bits silently does not count as a register write, while each of the two setters
    // below adds one.
    EXPECT_EQ(bitfield.get_num_register_writes(), 0);
    bitfield.set_option_reg(5);
    bitfield.set_jtag_user_code(6);
    EXPECT_EQ(bitfield.get_num_register_writes(), 2);
    EXPECT_EQ(bitfield.get_pgmio_bitfield()->option_register, 5u);
}

TEST(AsmSof, TheReaderReadsWhatTheImageWriterWrote) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sof_" + std::to_string(::getpid()))).string();
    PGMIO_BITFIELD image;
    image.cram = {1, 2, 3};
    image.cff = {4};
    image.option_bits = {5, 6};
    image.option_register = 0x11;
    image.jtag_user_code = 0x22;
    image.design_hash = "ABCD";
    // Holds a zero byte and a line break, so the reader has to take this block by its stored
    // length and not by lines.
    image.debug_files = std::string("x\0y\n", 4);
    PGMIO_FILE_OPTIONS options;
    std::vector<std::string> written;
    EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, "P", options, nullptr, nullptr, nullptr,
                                                        written));
    // Success does not mean that a file exists: with the option off the call returns true and
    // reports no path.
    EXPECT_TRUE(written.empty());  // without the SOF flag nothing is written
    options.set_create_sof_file(true);
    EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, "P", options, nullptr, nullptr, nullptr,
                                                        written));
    PGMIO_BITFIELD* read = nullptr;
    PGMIO_SENSITIVITY_MAP* s = nullptr;
    PGMIO_PR_MASK* p = nullptr;
    PGMIO_REGION_MASK* r = nullptr;
    std::string part;
    ASSERT_TRUE(PGMIO_ASSEMBLER_SCRIBE::read_pof(path, read, s, p, r, part));
    EXPECT_EQ(part, "P");
    EXPECT_EQ(read->cram, image.cram);
    EXPECT_EQ(read->cff, image.cff);
    EXPECT_TRUE(read->unvm.empty());
    EXPECT_EQ(read->option_bits, image.option_bits);
    EXPECT_EQ(read->option_register, 0x11u);
    EXPECT_EQ(read->jtag_user_code, 0x22u);
    EXPECT_EQ(read->design_hash, "ABCD");
    EXPECT_EQ(read->debug_files, image.debug_files);
    EXPECT_EQ(s, nullptr);
    delete read;
    // The header promises 10 image bytes but only 3 follow, so the read must fail. The stream is a
    // temporary and closes at the end of the statement, so the data is on disk before the reader
    // opens it.
    std::ofstream(path) << "KORVANE-SOF 1\npart P\nimage 10\nabc";
    EXPECT_FALSE(PGMIO_ASSEMBLER_SCRIBE::read_pof(path, read, s, p, r, part));
    // read still held the address of the deleted image, so a failed read has to set it to null;
    // otherwise a caller could use or delete it again.
    EXPECT_EQ(read, nullptr);
    std::filesystem::remove(path);
    EXPECT_FALSE(PGMIO_ASSEMBLER_SCRIBE::read_pof(path, read, s, p, r, part));
}

TEST(AsmDeviceData, AssemblerDataBlockInfosAndJtagIds) {
    DEV_DEVICE with(DEV_PART_ENUM(3));
    DEV_ASM_INFO* info = with.get_asm_info();
    // Creating the device does not load its assembler data. The die stays null until
    // load_data_from_pdb() succeeds, and repeated calls then return the same object.
    EXPECT_EQ(info->get_asmdb_die(), nullptr);  // not loaded yet
    ASSERT_TRUE(info->load_data_from_pdb(with.get_basic_info()));
    const ASMDB_DIE* die = info->get_asmdb_die();
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die, info->get_asmdb_die());
    EXPECT_NE(info->get_asmdb_dirt(), nullptr);
    EXPECT_EQ(die->get_num_groups(), 3);
    EXPECT_EQ(die->get_block_info_map().size(), 3u);
    EXPECT_EQ(die->get_block_info_map().at(ASMDB_ARCH_GROUP_BLOCK_IOPLL).get_icd_block_name(), "iopll_icd");
    EXPECT_EQ(die->get_rba_version_string(), "RBA 7.2");
    // Part 8 has no assembler data: loading reports failure, the die stays null, and the JTAG
    // lookup below gives an empty list.
    DEV_DEVICE without(DEV_PART_ENUM(8));
    EXPECT_FALSE(without.get_asm_info()->load_data_from_pdb(without.get_basic_info()));
    EXPECT_EQ(without.get_asm_info()->get_asmdb_die(), nullptr);
    EXPECT_EQ(DEV_PART_MANAGER().get_device_jtag_id(DEV_PART_ENUM(3)),
              (std::vector<std::string>{"0x02B150DD", "0x02B050DD"}));
    EXPECT_TRUE(DEV_PART_MANAGER().get_device_jtag_id(DEV_PART_ENUM(8)).empty());
    EXPECT_TRUE(asmdb_exists_asmdb_arch_group_type_by_string("rammux"));
    EXPECT_FALSE(asmdb_exists_asmdb_arch_group_block_type_by_string("DSP"));
}

}  // namespace asm_platform_test
