// Malformed and foreign input: each case throws ReadError whose reason
// carries a distinctive word. None may crash or hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "grid.h"
#include "workbook/workbook.h"
#include "xls_builder.h"

namespace xlstest {
namespace {

std::string Fixture(const std::string& name) { return std::string(TABRELO_WORKBOOK_FIXTURES) + "/" + name; }

// Joins the parts in the order given into one byte vector.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

// A minimal workbook stream: one sheet, "Sheet1", holding a single number cell.
Bytes Simple() { return WorkbookStream({{"Sheet1", 0, 0, Number(0, 0, 1)}}); }
Bytes Padded(Bytes wb) {  // a regular (non-mini) stream
  // Pads with zero bytes after the stream's last record up to at least 6000 bytes. A compound file
  // keeps streams under 4096 bytes in the mini stream, so padding puts the Workbook in ordinary
  // sectors whose chain the cases can corrupt.
  wb.resize(std::max<std::size_t>(wb.size(), 6000), 0);
  return wb;
}
// The reader reads only what the cells need; this sheet it reads to its
// end (its cells come in no row order), so every sector of the stream is
// reached: 400 cells make a regular stream, 150 one in the mini stream.
Bytes ReadToTheEnd(int cells) {
  // One number record per cell, each built from the loop index.
  Bytes records;
  for (int i = 0; i < cells; ++i) Append(records, Number(static_cast<std::uint16_t>(i), 0, i));
  return WorkbookStream({{"Sheet1", 0, 0, records}});
}

// One table-driven case. The input is built lazily, only when its test runs, and word must appear
// as a substring of the ReadError's what().
struct Case {
  const char* name;
  std::function<Bytes()> input;
  const char* word;  // expected in what()
};

// The sector where the Workbook stream begins. The chain cases below rewrite its FAT link.
std::uint32_t FirstSector(const Cfb& c) { return c.chains.at("Workbook").front(); }

// Each entry yields a test named after name. The cases go roughly in the order the reader meets
// the input: whole file, compound-file header, directory and chains, then the BIFF records inside
// the Workbook stream.
const Case kCases[] = {
    {"zero_bytes", [] { return Bytes{}; }, "empty"},
    {"truncated_header", [] { Bytes f = ReadFile(Fixture("xlwt_values.xls")); f.resize(300); return f; },
     "truncated"},
    {"too_short_for_a_compound_file",
     [] { Bytes f = ReadFile(Fixture("xlwt_values.xls")); f.resize(1000); return f; },
     "cannot hold"},
    {"truncated_half",
     [] { Bytes f = ReadFile(Fixture("xlwt_values.xls")); f.resize(f.size() / 2); return f; },
     "truncated"},
    {"random_bytes",
     [] {
       // The fixed seed makes the 4096 random bytes the same on every run.
       std::mt19937 rng(1234);
       Bytes b(4096);
       for (auto& x : b) x = static_cast<std::uint8_t>(rng());
       // Pins the first byte so the random data cannot begin with the compound-file signature.
       b[0] = 0x5A;
       return b;
     },
     "signature"},
    {"xlsx_renamed",
     [] {
       // A ZIP local header ("PK\3\4") followed by the member name that an xlsx package carries.
       Bytes b = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
       const std::string name = "[Content_Types].xml";
       b.insert(b.end(), name.begin(), name.end());
       return b;
     },
     "xlsx"},
    {"ods_renamed",
     [] {
       // A ZIP header whose first member is the OpenDocument "mimetype" entry naming a
       // spreadsheet.
       Bytes b = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
       const std::string s = "mimetypeapplication/vnd.oasis.opendocument.spreadsheetPK";
       b.insert(b.end(), s.begin(), s.end());
       return b;
     },
     "ods/zip"},
    {"html_saved_as_xls",
     [] { std::string s = "\xEF\xBB\xBF <html><body><table></table></body></html>"; return Bytes(s.begin(), s.end()); },
     "HTML"},
    {"bare_biff4_stream", [] { return Cat({{0x09, 0x04, 0x06, 0x00}, Bytes(6, 0)}); }, "BIFF5"},
    {"unsupported_cfb_version",
     [] { Bytes f = BuildCfb({{"Workbook", Padded(Simple())}}).file; f[0x1A] = 5; return f; }, "version"},
    {"no_workbook_stream", [] { return BuildCfb({{"Other", Padded(Simple())}}).file; }, "Workbook"},
    {"biff5_book_stream", [] { return BuildCfb({{"Book", Padded(Simple())}}).file; }, "BIFF5"},
    {"biff5_bof_in_workbook",
     [] { return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, {}}}, {}, 0x0500)}}).file; }, "BIFF5"},
    {"encrypted_filepass",
     [] {
       // A FILEPASS record placed in the workbook globals, before the sheet.
       Bytes filepass = Record(0x002F, {1, 0, 1, 0, 1, 0});
       return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, {}}}, filepass)}}).file;
     },
     "encrypted"},
    {"encrypted_ooxml_package",
     [] { return BuildCfb({{"EncryptionInfo", Bytes(200, 1)}, {"EncryptedPackage", Bytes(5000, 2)}}).file; },
     "encrypted"},
    {"record_runs_past_stream_end",
     [] {
       // A record header that claims 400 bytes of body while only 20 bytes follow before the
       // stream ends.
       Bytes wb = Cat({Bof(0x0005), RecordHeader(0x0085, 400), Bytes(20, 0)});
       return BuildCfb({{"Workbook", wb}}).file;
     },
     "past the end"},
    {"cell_record_runs_past_stream_end",
     [] {
       // After a valid number cell, a record header claims 14 bytes but only 3 follow.
       Bytes wb = WorkbookStream({{"S", 0, 0, Cat({Number(0, 0, 1), RecordHeader(0x0203, 14), Bytes(3, 0)})}});
       wb.resize(wb.size() - Eof().size());  // the sheet ends inside the record
       return BuildCfb({{"Workbook", wb}}).file;
     },
     "past the end"},
    {"looping_sector_chain",
     [] {
       // 400 cells make a stream spanning several 512-byte sectors, so the chain has at least six
       // entries to rewire.
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(400)}});
       const auto& chain = c.chains.at("Workbook");
       // This builds a cycle 2→…→5→2. Only a visited-sector check stops the reader from reading
       // forever.
       c.SetFat(chain[5], chain[2]);  // sector 5 links back to sector 2
       return c.file;
     },
     "loops"},
    {"chain_crossing_the_directory",
     [] {
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(400)}});
       // The stream's first sector links into the directory sector, so following the chain would
       // read directory entries as workbook data.
       c.SetFat(FirstSector(c), c.dir_sector);
       return c.file;
     },
     "crosses"},
    {"chain_crossing_the_fat",
     [] {
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(400)}});
       // Same as above, but the link points into the FAT sector itself.
       c.SetFat(FirstSector(c), c.first_fat_sector);
       return c.file;
     },
     "crosses"},
    {"directory_chain_loops",
     [] {
       // No Workbook in the tree: the whole directory is searched.
       Cfb c = BuildCfb({{"Other", Padded(Simple())}});
       // The directory sector links to itself. The search for a Workbook entry that isn't there
       // would otherwise walk it endlessly.
       c.SetFat(c.dir_sector, c.dir_sector);
       return c.file;
     },
     "loops"},
    {"sector_index_out_of_range",
     [] {
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(400)}});
       // A sector number far beyond the sectors the file contains.
       c.SetFat(FirstSector(c), 0x00FFFFFF);
       return c.file;
     },
     "out of range"},
    {"sector_link_is_a_special_value",
     [] {
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(400)}});
       c.SetFat(FirstSector(c), 0xFFFFFFFD);  // FATSECT inside a stream chain
       return c.file;
     },
     "invalid link"},
    {"stream_size_beyond_file",
     [] {
       Cfb c = BuildCfb({{"Workbook", Padded(Simple())}});
       // Sector n starts at (n+1)*512 because the header fills the first 512 bytes. Adding 128
       // steps to the second 128-byte directory entry, taken here to be the Workbook's.
       std::size_t entry = (c.dir_sector + 1) * 512 + 128;
       c.file[entry + 0x7B] = 0x40;  // size 0x40xxxxxx
       return c.file;
     },
     "truncated"},
    {"mini_chain_loops",
     [] {
       Cfb c = BuildCfb({{"Workbook", ReadToTheEnd(150)}});
       // The mini FAT is the sector after the mini stream's; entry 3 -> 1.
       std::uint32_t minifat = static_cast<std::uint32_t>(c.file[0x3C] | c.file[0x3D] << 8);
       // The header field read above gives the sector before the mini FAT. Each mini FAT entry is
       // 4 bytes, so entry 3 sits at byte 12 of that sector.
       std::size_t pos = (minifat + 1) * 512 + 3 * 4;
       // Writes the little-endian value 1, linking mini sector 3 back to mini sector 1.
       c.file[pos] = 1;
       c.file[pos + 1] = c.file[pos + 2] = c.file[pos + 3] = 0;
       return c.file;
     },
     "loops"},
    {"workbook_stream_without_bof",
     [] { return BuildCfb({{"Workbook", Padded(Cat({Number(0, 0, 1), Eof()}))}}).file; }, "BOF"},
    {"no_worksheet",
     [] { return BuildCfb({{"Workbook", WorkbookStream({{"Chart1", 2, 0, {}}})}}).file; }, "no worksheet"},
    {"boundsheet_offset_outside_stream",
     [] {
       Bytes wb = WorkbookStream({{"S", 0, 0, {}}});
       // Bof(5).size() skips the BOF record, and the extra 4 skips the BOUNDSHEET's record header.
       // Setting the low two offset bytes to 0xFF points past the end of this short stream.
       wb[Bof(5).size() + 4] = 0xFF;  // the first BOUNDSHEET's lbPlyPos
       wb[Bof(5).size() + 5] = 0xFF;
       return BuildCfb({{"Workbook", wb}}).file;
     },
     "BOF"},
    {"shared_string_index_beyond_sst",
     [] {
       // A shared string table holding one string, while the cell below asks for index 7.
       Bytes sst = Record(0x00FC, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 'a'});
       return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, LabelSst(0, 0, 7)}}, sst)}}).file;
     },
     "beyond"},
    {"shared_string_without_sst",
     [] { return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, LabelSst(0, 0, 0)}})}}).file; },
     "no shared string table"},
    {"sst_string_runs_past_its_records",
     [] {
       // The string's declared length needs more characters than the record, with no CONTINUE
       // after it, supplies.
       Bytes sst = Record(0x00FC, {1, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 'a', 'b'});
       return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, LabelSst(0, 0, 0)}}, sst)}}).file;
     },
     "middle of a string"},
    {"short_number_record",
     [] { return BuildCfb({{"Workbook", WorkbookStream({{"S", 0, 0, Record(0x0203, {0, 0, 0, 0, 0, 0, 1})}})}}).file; },
     "too short"},
};

// gtest prints parameters; show the case's name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Parameterised over kCases. The case's input supplies the bytes that ReadBlock reads.
class Malformed : public testing::TestWithParam<Case> {};

TEST_P(Malformed, ThrowsReadErrorWithAReason) {
  const Case& c = GetParam();
  Bytes input = c.input();
  try {
    // Returning normally fails the case. An exception of any type other than ReadError escapes the
    // catch, and gtest reports it as a failure.
    ReadBlock(input, 21, 5);
    FAIL() << "no ReadError for " << c.name;
  } catch (const workbook::ReadError& e) {
    // Stores the reason in gtest's XML report, and the printf makes it visible in the console too.
    RecordProperty("reason", e.what());
    std::printf("[ reason   ] %s: %s\n", c.name, e.what());
    EXPECT_NE(std::string(e.what()).find(c.word), std::string::npos)
        << "reason \"" << e.what() << "\" lacks \"" << c.word << "\"";
  }
}

// The name generator turns each case's name into the test name. gtest needs these to be unique
// identifiers, which is why the names use underscores.
INSTANTIATE_TEST_SUITE_P(Table, Malformed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(WorkbookMalformed, EveryPrefixOfAFixtureFailsCleanly) {
  // Truncation at every sector boundary and at odd places in between.
  Bytes f = ReadFile(Fixture("writeexcel_formulas.xls"));
  // The step alternates between 7 and 505 bytes. With sizes 0, 7, 512, 519, 1024, 1031 and so on,
  // each prefix ends either on a sector boundary or 7 bytes past one.
  for (std::size_t n = 0; n < f.size(); n += (n % 512 == 0 ? 7 : 505)) {
    Bytes prefix(f.begin(), f.begin() + n);
    EXPECT_THROW(ReadBlock(prefix, 21, 5), workbook::ReadError) << n << " bytes";
  }
}

TEST(WorkbookMalformed, SingleByteCorruptionNeverCrashes) {
  // Flip bytes through the fixture: the result is a block or a ReadError.
  Bytes f = ReadFile(Fixture("xlwt_values.xls"));
  // XOR with 0xA5 always changes the byte. Every 13th byte is hit, and only a crash or a
  // non-ReadError exception fails the test.
  for (std::size_t i = 0; i < f.size(); i += 13) {
    Bytes g = f;
    g[i] ^= 0xA5;
    try {
      ReadBlock(g, 21, 5);
    } catch (const workbook::ReadError&) {
    }
  }
}

std::string TempPath(const std::string& leaf) {
  // The process id in the name keeps concurrent test runs from sharing a temp file.
  return (std::filesystem::temp_directory_path() / ("tabrelo_wb_" + std::to_string(::getpid()) + "_" + leaf)).string();
}

TEST(WorkbookFile, MissingFileNamesThePathAndTheSystemReason) {
  const std::string path = TempPath("missing.xls");
  try {
    workbook::ReadFirstSheetBlockFromFile(path, {.rows = 1, .cols = 1});
    FAIL();
  } catch (const workbook::ReadError& e) {
    // The message is the path, "cannot open", and the system's text for the missing-file error, in
    // that exact form.
    EXPECT_EQ(std::string(e.what()), path + ": cannot open: No such file or directory");
  }
}

TEST(WorkbookFile, BadFileNamesThePathAndTheReason) {
  const std::string path = TempPath("bad.xls");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Text that does not start with the compound-file signature.
    std::fputs("just some text, not a workbook", f);
    std::fclose(f);
  }
  try {
    workbook::ReadFirstSheetBlockFromFile(path, {.rows = 1, .cols = 1});
    ADD_FAILURE();
  } catch (const workbook::ReadError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": not a compound file (bad signature)");
  }
  // Removes the temp file once the check has run.
  std::remove(path.c_str());
}

TEST(WorkbookFile, DirectoryIsNotARegularFile) {
  try {
    // The temp directory itself exists, so opening succeeds or fails for a reason other than
    // absence.
    workbook::ReadFirstSheetBlockFromFile(std::filesystem::temp_directory_path().string(), {.rows = 1, .cols = 1});
    FAIL();
  } catch (const workbook::ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
}

TEST(WorkbookFile, FifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = TempPath("fifo.xls");
  // Fails if the path already exists, for example one left behind by an earlier run with the same
  // pid.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  try {
    // Opening a FIFO for reading blocks until a writer appears, so the reader must refuse it
    // before reading, or this test hangs.
    workbook::ReadFirstSheetBlockFromFile(path, {.rows = 1, .cols = 1});
    ADD_FAILURE();
  } catch (const workbook::ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  // Removes the FIFO so later runs can create it again.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace xlstest
