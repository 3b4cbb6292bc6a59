/*
 * Exercises IniFile, a line-by-line model of an INI document that can be loaded from a path, saved
 * to it, or set and read as text. Lookups ignore case and surrounding whitespace, writes change
 * only the lines they touch, and every line is written back with a CRLF ending. Parameterised
 * suites check two rules: values holding control characters are stored escaped on one line, and
 * names that would not read back are refused. Two long seeded tests compare thousands of writes
 * against a plain model, and writeRun against single writes.
 */
#include "common/IniFile.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

TEST(IniFile, MissingFileSectionOrKeyReadsAsDefault)
{
    TempDir dir;
    IniFile ini(dir.file("none.ini"));
    // Loading a path that does not exist still succeeds and leaves an empty document, so every
    // read falls back to its default and exists() stays false.
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.read("Config", "server_port", "4000"), "4000");
    EXPECT_EQ(ini.readInt("Config", "server_port", 4000), 4000);
    EXPECT_FALSE(ini.exists());
}

TEST(IniFile, MatchesSectionsAndKeysWithoutRegardToCase)
{
    IniFile ini;
    // Sections and keys keep the spelling the text gave them; a write in another case replaces
    // only the value.
    ini.setText("[Config]\r\nServer_Port=5000\r\n[Log]\r\nDeviceLog=1\r\n");
    EXPECT_EQ(ini.read("config", "server_port"), "5000");
    EXPECT_EQ(ini.read("LOG", "devicelog"), "1");
    ini.write("log", "DEVICELOG", "0");
    EXPECT_EQ(ini.text(), "[Config]\r\nServer_Port=5000\r\n[Log]\r\nDeviceLog=0\r\n");
}

TEST(IniFile, TrimsNamesAndValuesAndStripsOnePairOfQuotes)
{
    IniFile ini;
    // Whitespace around the section name, the key and the value is dropped, then one surrounding
    // pair of quotes. So "\"\"quoted\"\"" loses only its outer pair, and "\"x", with no closing
    // quote, keeps its quote.
    ini.setText("[ Sound ]\n  connect_ok  =  \"ding.wav\"  \nname=\"\"quoted\"\"\nodd=\"x\n");
    EXPECT_EQ(ini.read("Sound", "connect_ok"), "ding.wav");
    EXPECT_EQ(ini.read("Sound", "name"), "\"quoted\"");
    EXPECT_EQ(ini.read("Sound", "odd"), "\"x");
}

TEST(IniFile, NewKeyGoesAtEndOfItsSectionAndNewSectionAtEndOfFile)
{
    IniFile ini;
    // z goes straight after x, before the blank line that closes A. The new section C is appended
    // after B, and the leading comment stays first.
    ini.setText("; comment kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.write("A", "z", "3");
    ini.write("C", "w", "");
    EXPECT_EQ(ini.text(), "; comment kept\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=\r\n");
}

TEST(IniFile, UntouchedLinesAreWrittenBackExactly)
{
    IniFile ini;
    ini.setText("top text\n[A]\n  x = 1 \n[B]\ny=2\n");
    ini.write("B", "y", "5");
    // Lines not rewritten keep their content, padding included, but text() ends every line with
    // CRLF even though the input used LF.
    EXPECT_EQ(ini.text(), "top text\r\n[A]\r\n  x = 1 \r\n[B]\r\ny=5\r\n");
}

TEST(IniFile, RemovesKeysAndSections)
{
    IniFile ini;
    ini.setText("[A]\nx=1\ny=2\n[B]\nz=3\n");
    // The names passed differ in case from those in the text, so removal also matches without
    // regard to case.
    ini.removeKey("a", "X");
    ini.removeSection("b");
    EXPECT_EQ(ini.text(), "[A]\r\ny=2\r\n");
    EXPECT_EQ(ini.sections(), QStringList{"A"});
    EXPECT_EQ(ini.keys("A"), QStringList{"y"});
}

TEST(IniFile, ReadIntTakesLeadingDigitsLikeTheProfileFunctions)
{
    IniFile ini;
    // b gives 12 from its leading digits, while c and the empty e give 0. The default is used only
    // when the key is missing.
    ini.setText("[C]\na=42\nb=12abc\nc=abc\nd=-7\ne=\n");
    EXPECT_EQ(ini.readInt("C", "a", 9), 42);
    EXPECT_EQ(ini.readInt("C", "b", 9), 12);
    EXPECT_EQ(ini.readInt("C", "c", 9), 0);
    EXPECT_EQ(ini.readInt("C", "d", 9), -7);
    EXPECT_EQ(ini.readInt("C", "e", 9), 0);
    EXPECT_EQ(ini.readInt("C", "missing", 9), 9);
}

TEST(IniFile, SaveWritesCrLfAndLoadReadsItBack)
{
    TempDir dir;
    // The Cfg folder does not exist in the temporary directory yet, so save() has to create it.
    IniFile ini(dir.file("Cfg/Config.ini"));
    ini.write("Config", "server_port", "4000");
    ini.write("Config", "password", "");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(dir.read("Cfg/Config.ini"), "[Config]\r\nserver_port=4000\r\npassword=\r\n");
    // A successful save clears the dirty flag that the writes set.
    EXPECT_FALSE(ini.isDirty());
    IniFile again(dir.file("Cfg/Config.ini"));
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readInt("config", "SERVER_PORT", 0), 4000);
    EXPECT_TRUE(again.hasKey("Config", "password"));
}

TEST(IniFile, TheFirstSectionOrKeyMatchingWithoutRegardToCaseWinsWhateverTheSpelling)
{
    IniFile ini;
    // Two sections and two keys share names apart from case; only the first of each is ever found.
    ini.setText("[abc]\nk=1\nK=2\n[ABC]\nk=3\n");
    for (const char *section : {"abc", "ABC", "Abc"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(ini.read(section, "k"), "1");
        EXPECT_EQ(ini.read(section, "K"), "1");
    }
    // The write lands on the first k line of [abc], leaving K=2 and [ABC] untouched.
    ini.write("ABC", "K", "9");
    EXPECT_EQ(ini.text(), "[abc]\r\nk=9\r\nK=2\r\n[ABC]\r\nk=3\r\n");
    // With [abc] gone, [ABC] becomes the first match, so its k=3 is what read returns.
    ini.removeSection("abc");
    EXPECT_EQ(ini.read("abc", "k"), "3");
    ini.write("x", "a", "1");
    // This write finds the section and key the previous write created, so the names keep the
    // spellings "x" and "a" and only the value becomes 2.
    ini.write("X", "A", "2");
    EXPECT_EQ(ini.read("x", "a"), "2");
    EXPECT_EQ(ini.keys("X"), QStringList{"a"});
}

// A value holding a line break would end its line in the file: the rest would read as
// a section, a key or a loose line of its own, here and after every restart.
struct ValueCase {
    const char *name;
    QString value;
    QString written; // the value as the file holds it
};

class IniFileValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniFileValues, AValueIsOneLineWhateverItHolds)
{
    const ValueCase c = GetParam();
    TempDir dir;
    IniFile ini(dir.file("DeviceDetail.ini"));
    // START_TIME is written after the tested value, so the test can see that nothing from the
    // value leaked onto a line of its own.
    ASSERT_TRUE(ini.write("0011223344AA", "PORT_01_NAME", c.value));
    ASSERT_TRUE(ini.write("0011223344AA", "START_TIME", "2026/12/01 10:00:00"));
    ASSERT_TRUE(ini.save());

    IniFile reread(dir.file("DeviceDetail.ini"));
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.sections(), QStringList{"0011223344AA"});
    EXPECT_EQ(reread.keys("0011223344AA"), (QStringList{"PORT_01_NAME", "START_TIME"}));
    EXPECT_EQ(reread.read("0011223344AA", "PORT_01_NAME"), c.written);
    EXPECT_EQ(reread.read("0011223344AA", "START_TIME"), "2026/12/01 10:00:00");
    // Compared byte for byte: exactly one section holding exactly two key lines.
    EXPECT_EQ(dir.read("DeviceDetail.ini"),
              "[0011223344AA]\r\nPORT_01_NAME=" + c.written.toUtf8() + "\r\nSTART_TIME=2026/12/01 10:00:00\r\n");
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    ControlCharacters, IniFileValues,
    ::testing::Values(
        ValueCase{"ForgedSectionAndKeys", "Line 1\r\n[99887766554A]\r\nSTART_TIME=1999/01/01 00:00:00\r\nPORT_COUNT_TX_01=4294967295",
                  "Line 1\\r\\n[99887766554A]\\r\\nSTART_TIME=1999/01/01 00:00:00\\r\\nPORT_COUNT_TX_01=4294967295"},
        ValueCase{"LoneLineFeed", "a\nb", "a\\nb"},
        ValueCase{"LoneCarriageReturn", "a\rb", "a\\rb"},
        ValueCase{"Nul", QString::fromUtf8("a\0b", 3), "a\\x00b"},
        ValueCase{"OtherControls", QString::fromUtf8("a\tb\x1b[31mc\x7f"), "a\\tb\\x1B[31mc\\x7F"},
        ValueCase{"NextLineAndLineSeparator", QString::fromUtf8("a\xc2\x85" "b\xe2\x80\xa8" "c"), "a\\u0085b\\u2028c"},
        ValueCase{"PlainTextUnchanged", QString::fromUtf8("Boiler 3 \xed\x95\x9c"), QString::fromUtf8("Boiler 3 \xed\x95\x9c")}),
    [](const auto &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    QString section;
    QString key;
};

class IniFileRefusedNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(IniFileRefusedNames, ANameThatWouldNotReadBackIsRefusedAndNothingChanges)
{
    const NameCase c = GetParam();
    IniFile ini;
    ini.setText("[A]\r\nx=1\r\n");
    const QString before = ini.text();
    // For every refused name, write returns false and the text stays exactly as before. The
    // refused names are: a key empty after trimming, a key holding '=', a line break or NUL, a key
    // starting with '[' or ';', an empty section, and a section holding ']' or a line break.
    EXPECT_FALSE(ini.write(c.section, c.key, "v"));
    EXPECT_EQ(ini.text(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, IniFileRefusedNames,
    ::testing::Values(NameCase{"EmptyKey", "A", "  "}, NameCase{"KeyWithEquals", "A", "a=b"},
                      NameCase{"KeyWithLineBreak", "A", "k\r\n[B]\r\nforged"}, NameCase{"KeyWithNul", "A", QString::fromUtf8("k\0", 2) + "x"},
                      NameCase{"KeyReadAsSection", "A", "[B]"}, NameCase{"KeyReadAsComment", "A", ";k"},
                      NameCase{"EmptySection", "", "k"}, NameCase{"SectionWithBracket", "B]x", "k"},
                      NameCase{"SectionWithLineBreak", "B\r\nk2=forged", "k"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IniFile, NamesAlreadyInTheFileStayWritable)
{
    IniFile ini;
    // Names already in the text stay usable even where write would refuse them as new names. The
    // header [odd]name] is matched by "odd", and the ";not a key=1" line is not a key, so new=3 is
    // appended after it.
    ini.setText("[odd]name]\r\n;not a key=1\r\n[x]\r\nk=1\r\n");
    EXPECT_TRUE(ini.write("x", "k", "2"));
    EXPECT_TRUE(ini.write("odd", "new", "3"));
    EXPECT_EQ(ini.text(), "[odd]name]\r\n;not a key=1\r\nnew=3\r\n[x]\r\nk=2\r\n");
}

TEST(IniFile, WriteSaysWhetherTheDocumentChanged)
{
    IniFile ini;
    ini.setText("[A]\r\nx=1\r\n");
    // The key matches without regard to case and the value is compared after trimming, so writing
    // " 1 " over 1 is no change.
    EXPECT_FALSE(ini.write("a", "X", " 1 ")) << "the same value, trimmed";
    EXPECT_TRUE(ini.write("A", "x", "2"));
    EXPECT_TRUE(ini.write("A", "y", "")) << "a new key, even empty";
    EXPECT_TRUE(ini.write("B", "z", "")) << "a new section";
    // Writing the same empty value again to an existing key reports no change.
    EXPECT_FALSE(ini.write("B", "z", ""));
}

// The key index must follow every change of a section's lines: a key removed from the
// middle moves the lines after it, a key inserted before trailing blank lines moves
// those, and a reloaded text is indexed from scratch.
TEST(IniFile, KeysAreFoundAfterRemovalsInsertionsAndReloadsInAnyCase)
{
    TempDir dir;
    IniFile ini(dir.file("DeviceDetail.ini"));
    ini.setText("[A]\r\nPORT_LED_01=01\r\nPORT_LED_02=02\r\nPORT_LED_03=00\r\n\r\n[B]\r\nx=1\r\n");
    // Removing the first key of A moves the two keys after it up one line.
    ini.removeKey("a", "port_led_01");
    EXPECT_FALSE(ini.hasKey("A", "PORT_LED_01"));
    EXPECT_EQ(ini.read("A", "PORT_LED_02"), "02");
    EXPECT_EQ(ini.read("A", "port_led_03"), "00");
    EXPECT_TRUE(ini.write("A", "Port_Led_03", "02")) << "the line moved up; the index must follow it";
    EXPECT_TRUE(ini.write("A", "PORT_LED_01", "01")) << "a new key before the blank line moves that line";
    EXPECT_TRUE(ini.write("A", "PORT_LED_02", "01"));
    // keys() lists names in line order, so the newly added PORT_LED_01 comes last.
    EXPECT_EQ(ini.keys("A"), (QStringList{"PORT_LED_02", "PORT_LED_03", "PORT_LED_01"}));
    EXPECT_EQ(ini.text(), "[A]\r\nPORT_LED_02=01\r\nPORT_LED_03=02\r\nPORT_LED_01=01\r\n\r\n[B]\r\nx=1\r\n");

    // A section removed before another moves the later one: its keys stay found.
    ini.removeSection("A");
    // Removing A moves B to the top of the text; its key must still be found there.
    EXPECT_EQ(ini.read("b", "X"), "1");
    EXPECT_TRUE(ini.write("B", "x", "2"));
    EXPECT_TRUE(ini.write("A", "PORT_LED_01", "02")) << "a section removed can come back";
    EXPECT_EQ(ini.text(), "[B]\r\nx=2\r\n[A]\r\nPORT_LED_01=02\r\n");

    // Saved and loaded: the same keys in any case, and writes land on their lines.
    ASSERT_TRUE(ini.save());
    IniFile reloaded(dir.file("DeviceDetail.ini"));
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(reloaded.read("a", "port_led_01"), "02");
    // The value is the same as the one loaded, so the write reports no change.
    EXPECT_FALSE(reloaded.write("A", "PORT_LED_01", "02"));
    EXPECT_TRUE(reloaded.write("b", "X", "3"));
    EXPECT_EQ(reloaded.text(), "[B]\r\nx=3\r\n[A]\r\nPORT_LED_01=02\r\n");
    // Loaded again over changes in memory: the file's keys, none of the memory's.
    ASSERT_TRUE(reloaded.write("A", "only_in_memory", "1"));
    // load() replaces the whole document and drops unsaved writes. B's x reads 2 because that was
    // the saved value before it was set to 3 in memory.
    ASSERT_TRUE(reloaded.load());
    EXPECT_FALSE(reloaded.hasKey("A", "only_in_memory"));
    EXPECT_EQ(reloaded.read("B", "x"), "2");
}

// Thousands of writes to the same keys, the datagram path's pattern, give the bytes a
// plain model of the file gives: the first spelling of each name, "name=value" lines
// for the keys written, every other line exactly as it was read.
TEST(IniFile, ManyUpdatesWriteTheBytesOfAPlainModel)
{
    TempDir dir;
    IniFile ini(dir.file("DeviceDetail.ini"));
    // S0 starts with a padded key line, a quoted value and a trailing blank line, which the
    // expected text must reproduce wherever they were not rewritten.
    const QString head = "; kept\r\n[S0]\r\n  untouched = 1 \r\nk0 = \"quoted\"\r\n\r\n";
    ini.setText(head);
    struct Section {
        QString name;
        QList<std::pair<QString, QString>> keys;
    };
    // The model lists sections and keys in first-seen order with their first spelling. Its values
    // are what read() returns for them.
    QList<Section> model{{"S0", {{"untouched", "1"}, {"k0", "\"quoted\""}}}};
    // Linear search without regard to case that returns -1 when the name is absent, matching names
    // the way the document does.
    const auto find = [](auto &list, const QString &name, auto nameOf) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (nameOf(list[i]).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    quint32 seed = 12345;
    // Repeatable linear congruential generator. The seed lives in the lambda, and the upper bits
    // of the new state, modulo range, give a number from 0 to range-1.
    const auto next = [&seed](quint32 range) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % range;
    };
    // 5000 writes spread over five sections and six keys, with each name's case flipped at random.
    for (int step = 0; step < 5000; ++step) {
        QString section = QStringLiteral("S%1").arg(next(5));
        QString key = QStringLiteral("k%1").arg(next(6));
        if (next(2))
            section = section.toLower();
        if (next(2))
            key = key.toUpper();
        // One value in four carries surrounding spaces, which the document trims, so the model
        // stores them trimmed.
        const QString value = next(4) == 0 ? QStringLiteral(" %1 ").arg(next(3)) : QString::number(next(3));
        ini.write(section, key, value);
        qsizetype s = find(model, section, [](const Section &x) { return x.name; });
        // A section first met here is added with the spelling of that first write, as the document
        // adds it.
        if (s < 0) {
            model.append({section, {}});
            s = model.size() - 1;
        }
        auto &keys = model[s].keys;
        const qsizetype k = find(keys, key, [](const std::pair<QString, QString> &x) { return x.first; });
        if (k < 0)
            keys.append({key, value.trimmed()});
        else
            keys[k].second = value.trimmed();
    }
    // S0 keeps its untouched line as it was and, if k0 was never written, its quotes.
    ASSERT_TRUE(ini.save());
    QString expected = "; kept\r\n";
    for (const Section &section : model) {
        expected += '[' + section.name + "]\r\n";
        for (const auto &[key, value] : section.keys) {
            // untouched is never written, because written keys are only k0 to k5, so its line
            // stays as read.
            if (section.name == "S0" && key == "untouched")
                expected += "  untouched = 1 \r\n";
            else if (section.name == "S0" && key == "k0" && value == "\"quoted\"")
                expected += "k0 = \"quoted\"\r\n";
            else
                expected += key + '=' + value + "\r\n";
        }
        // S0's blank line stays after all its keys, because new keys are inserted before trailing
        // blank lines.
        if (section.name == "S0")
            expected += "\r\n";
    }
    EXPECT_EQ(dir.read("DeviceDetail.ini"), expected.toUtf8());
    EXPECT_EQ(ini.text(), expected);
    IniFile reloaded(dir.file("DeviceDetail.ini"));
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(reloaded.text(), expected) << "read back, the same bytes";
}

// A run of keys written in one call gives what the same keys written one by one give:
// runs in the section's order, out of it, with keys in other spellings, keys the
// section holds twice, new keys, new sections and removals between runs; the text
// and every changed flag compared after each run.
TEST(IniFile, ARunOfKeysWritesWhatItsKeysWrittenOneByOneWrite)
{
    // S0 holds k1 and K1 on two lines, and a blank line closes it before S1.
    const QString start = "[S0]\r\nk0=1\r\nk1=2\r\nK1=twice\r\nk2=3\r\n\r\n[S1]\r\nk3=0\r\nk4=0\r\n";
    IniFile runs;
    IniFile singles;
    runs.setText(start);
    singles.setText(start);
    {
        // The line after k1 holds K1 again: K1 is still k1's line, the first.
        const QString keys[] = {"k0", "k1", "K1", "k2"};
        const QString one = "7";
        const QString *values[] = {&one, &one, &one, &one};
        bool changed[4];
        // writeRun takes a section, parallel arrays of keys and value pointers, a count, and an
        // array it fills with one changed flag per key.
        runs.writeRun("S0", keys, values, 4, changed);
        EXPECT_EQ(runs.text(), "[S0]\r\nk0=7\r\nk1=7\r\nK1=twice\r\nk2=7\r\n\r\n[S1]\r\nk3=0\r\nk4=0\r\n");
        // The K1 entry reports no change: it hits k1's line, which the entry before it already set
        // to 7.
        EXPECT_EQ((std::vector<bool>(changed, changed + 4)), (std::vector<bool>{true, true, false, true}));
        for (const QString &key : keys)
            singles.write("S0", key, one);
    }
    SeededRandom next(99);
    for (int step = 0; step < 4000; ++step) {
        QString section = QStringLiteral("S%1").arg(next(4));
        if (next(4) == 0)
            section = section.toLower();
        // Runs hold 1 to 8 keys. Two times in three they are consecutive k numbers wrapping after
        // k7; otherwise they are drawn at random and may repeat.
        const int count = 1 + int(next(8));
        const int first = int(next(8));
        const bool inOrder = next(3) != 0;
        QString keys[8];
        QString values[8];
        const QString *valuePointers[8];
        for (int i = 0; i < count; ++i) {
            keys[i] = QStringLiteral("k%1").arg(inOrder ? (first + i) % 8 : int(next(8)));
            if (next(6) == 0)
                keys[i] = keys[i].toUpper();
            values[i] = QString::number(next(3));
            valuePointers[i] = &values[i];
        }
        bool changed[8];
        runs.writeRun(section, keys, valuePointers, count, changed);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(changed[i], singles.write(section, keys[i], values[i])) << "step " << step << ", key " << i;
        ASSERT_EQ(runs.text(), singles.text()) << "step " << step;
        // Occasional removals of a key or a whole section shift line positions between runs.
        if (next(50) == 0) {
            const QString key = QStringLiteral("k%1").arg(next(8));
            runs.removeKey(section, key);
            singles.removeKey(section, key);
        }
        if (next(200) == 0) {
            runs.removeSection(section);
            singles.removeSection(section);
        }
    }
    EXPECT_EQ(runs.text(), singles.text());
    // Even after all the runs, K1 still resolves to the same line in both documents.
    EXPECT_EQ(runs.read("S0", "K1"), singles.read("S0", "K1"));
}
