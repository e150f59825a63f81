/*
 * Checks IniFile in both directions: values put in and written as bytes, and bytes parsed and
 * asked for values. The stored layout.ini ties the two together, since layoutSample() must produce
 * it exactly and parsing it must give the sample's values back, apart from characters the file
 * cannot hold. The tests after that feed short handmade texts through parsed() and look at the
 * limits of names, numbers, quoting, splitting and sections. The last two go through real files.
 * Each test builds its own IniFile, so their order does not matter.
 */
#include "core/iniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The directory is a string literal from the build, joined to the path by the compiler. A file
// that cannot be opened is reported and gives empty bytes, so the test goes on.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VK_FIXTURES_DIR "/ini/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// On a failed parse the test is marked as failed and gets an empty IniFile, so the caller can go
// on without checking.
IniFile parsed(const QByteArray &bytes)
{
    const std::optional<IniFile> ini = IniFile::parse(bytes);
    EXPECT_TRUE(ini.has_value()) << bytes.toStdString();
    return ini.value_or(IniFile{});
}

// 81 characters, one more than fits on a line, so it is written as two items.
const QString kLongText = QStringLiteral("0123456789").repeated(8) + QStringLiteral("X");

IniFile layoutSample()
{
    IniFile ini;
    ini.putInt(QStringLiteral("FIRST"), QStringLiteral("Count"), 42);
    ini.putInt(QStringLiteral("FIRST"), QStringLiteral("Negative"), -7);
    // One text with tab, line ends, quote, backslash and the control characters 0x01, 0x7F and
    // 0x85, next to ordinary letters.
    ini.putString(QStringLiteral("FIRST"), QStringLiteral("Text"),
                  QStringLiteral("a\tb\nc\rd\"e\\f") + QChar(0x01) + u'g' + QChar(0x7F) + u'h' +
                      QChar(0x85) + u'i');
    ini.putString(QStringLiteral("FIRST"), QStringLiteral("Empty"), QString());
    ini.putString(QStringLiteral("Second Section"), QStringLiteral("Micro"),
                  QStringLiteral("5 \u00B5m"));
    ini.putString(QStringLiteral("Second Section"), QStringLiteral("Wide"),
                  QStringLiteral("x\u20ACy\U0001F600z"));
    // The blank at the end is part of the name as written, yet the name is found without it.
    ini.putInt(QStringLiteral("Second Section"), QStringLiteral("Panel width "), 1024);
    ini.putString(QStringLiteral("Second Section"), QStringLiteral("Long"), kLongText);
    return ini;
}

TEST(IniFile, WritesTheClassicLayoutByteForByte)
{
    EXPECT_EQ(layoutSample().toBytes(), fixture(QStringLiteral("layout.ini")));
}

TEST(IniFile, ReadsBackWhatItWrote)
{
    const IniFile ini = parsed(fixture(QStringLiteral("layout.ini")));
    const QString first = QStringLiteral("FIRST");
    const QString second = QStringLiteral("Second Section");
    EXPECT_EQ(ini.getInt(first, QStringLiteral("Count")), 42);
    EXPECT_EQ(ini.getInt(first, QStringLiteral("Negative")), -7);
    EXPECT_EQ(ini.getString(first, QStringLiteral("Text")), QStringLiteral("a\tb\nc\rd\"e\\f") +
                                                                QChar(0x01) + u'g' + QChar(0x7F) +
                                                                u'h' + QChar(0x85) + u'i');
    // An empty text is a value: a missing key would give no value at all and fail the comparison.
    EXPECT_EQ(ini.getString(first, QStringLiteral("Empty")), QString());
    EXPECT_EQ(ini.getString(second, QStringLiteral("Micro")), QStringLiteral("5 \u00B5m"));
    // Neither the euro sign nor the emoji exists in Latin-1, so each was written as a question
    // mark; the emoji gives one, although it takes two UTF-16 units.
    EXPECT_EQ(ini.getString(second, QStringLiteral("Wide")), QStringLiteral("x?y?z"));
    EXPECT_EQ(ini.getInt(second, QStringLiteral("Panel width")), 1024);
    EXPECT_EQ(ini.getString(second, QStringLiteral("Long")), kLongText);
    // The file holds Line0001 and Line0002 items, but the key is known by its plain name.
    EXPECT_TRUE(ini.hasKey(second, QStringLiteral("long")));
    EXPECT_EQ(ini.toBytes(), fixture(QStringLiteral("layout.ini")));
}

TEST(IniFile, MatchesNamesWithoutCaseAndSurroundingBlanks)
{
    const IniFile ini = parsed("[ connection ]\r\n  comm type=1\r\nxf-size:=250\r\n");
    EXPECT_EQ(ini.getInt(QStringLiteral("CONNECTION"), QStringLiteral("COMM TYPE")), 1);
    // The colon belongs to the name; only the blanks around it are ignored.
    EXPECT_EQ(ini.getInt(QStringLiteral("Connection"), QStringLiteral("XF-SIZE: ")), 250);
    // A blank inside a name does count.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("CONNECTION"), QStringLiteral("COMMTYPE")));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("OTHER"), QStringLiteral("COMM TYPE")));
}

TEST(IniFile, PuttingAKeyAgainReplacesItInPlace)
{
    IniFile ini;
    const QString s = QStringLiteral("S");
    ini.putInt(s, QStringLiteral("A"), 1);
    ini.putString(s, QStringLiteral("B"), kLongText);
    ini.putInt(s, QStringLiteral("C"), 3);
    ini.putInt(s, QStringLiteral(" a "), 10);
    ini.putString(s, QStringLiteral("b"), QStringLiteral("short"));
    // " a " took the place of A and brought its own spelling, blanks included, which is why two
    // blanks stand before the equals sign. The short text for b replaced both items of the long
    // one.
    EXPECT_EQ(ini.toBytes(), QByteArray("[S]\r\n a  = 10\r\nb = \"short\"\r\nC = 3\r\n\r\n"));

    // The change also works the other way, from a number to a split text at the same place.
    ini.putString(s, QStringLiteral("C"), kLongText);
    EXPECT_EQ(ini.getString(s, QStringLiteral("c")), kLongText);
    EXPECT_TRUE(ini.toBytes().endsWith("C Line0002 = \"X\"\r\n\r\n"));
}

TEST(IniFile, TextsLongerThanEightyCharactersAreSplitIntoLinesOfEighty)
{
    // The cases sit on the limit: 80 characters stay on one plain line, 81 leave a second line
    // with the single X, and 160 give two full lines without an empty third.
    const QByteArray eighty = QByteArray("0123456789").repeated(8);
    const struct {
        QByteArray value;
        QByteArray items;
    } cases[] = {
        {eighty, "K = \"" + eighty + "\"\r\n"},
        {eighty + "X", "K Line0001 = \"" + eighty + "\"\r\nK Line0002 = \"X\"\r\n"},
        {eighty + eighty, "K Line0001 = \"" + eighty + "\"\r\nK Line0002 = \"" + eighty + "\"\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.size());
        IniFile ini;
        ini.putString(QStringLiteral("S"), QStringLiteral("K"), QString::fromLatin1(c.value));
        EXPECT_EQ(ini.toBytes(), "[S]\r\n" + c.items + "\r\n");
        EXPECT_EQ(parsed(ini.toBytes()).getString(QStringLiteral("S"), QStringLiteral("K")),
                  QString::fromLatin1(c.value));
    }
}

TEST(IniFile, IntegersMustBeWholeDecimalNumbers)
{
    // Leading zeros do not make a number octal, so 007 is 7. The smallest 64-bit value still fits,
    // whereas twenty nines overflow and give no value instead of a clipped one. A quoted 12 is a
    // text, not a number.
    const struct {
        const char *value;
        std::optional<int64_t> expected;
    } cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+5", 5},
        {"007", 7},
        {"-9223372036854775808", INT64_MIN},
        {"", std::nullopt},
        {"12x", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"\"12\"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases) {
        const IniFile ini = parsed(QByteArray("[S]\r\nK = ") + c.value + "\r\n");
        EXPECT_EQ(ini.getInt(QStringLiteral("S"), QStringLiteral("K")), c.expected) << c.value;
    }
}

TEST(IniFile, TextsAreUnquotedTolerantly)
{
    // Faulty quoting loses nothing: an unknown escape, an \x with one digit and a lone backslash
    // at the end stay as they are. Text after the closing quote is dropped, and a raw byte 0xB5 is
    // read as Latin-1.
    const struct {
        const char *value;
        QString expected;
    } cases[] = {
        {"  plain text  ", QStringLiteral("plain text")},
        {"\"quoted\" trailing words", QStringLiteral("quoted")},
        {"\"no closing quote", QStringLiteral("no closing quote")},
        {"\"\\x41\\xb5\\xB5\"", QStringLiteral("A\u00B5\u00B5")},
        {"\"unknown \\q escape\"", QStringLiteral("unknown \\q escape")},
        {"\"cut \\x4\"", QStringLiteral("cut \\x4")},
        {"\"ends in \\", QStringLiteral("ends in \\")},
        {"\xb5m", QStringLiteral("\u00B5m")},
    };
    for (const auto &c : cases) {
        const IniFile ini = parsed(QByteArray("[S]\r\nK = ") + c.value + "\r\n");
        EXPECT_EQ(ini.getString(QStringLiteral("S"), QStringLiteral("K")), c.expected) << c.value;
    }
}

TEST(IniFile, JoinsSplitTextsUpToTheFirstMissingLine)
{
    // Line0003 is missing, so the joining ends after abcd and Line0004 is not reached. The names
    // differ in case and still belong together.
    const IniFile ini = parsed("[S]\r\ndata line0001 = \"ab\"\r\nDATA LINE0002 = \"cd\"\r\n"
                               "DATA Line0004 = \"never\"\r\n");
    EXPECT_EQ(ini.getString(QStringLiteral("S"), QStringLiteral("Data")), QStringLiteral("abcd"));
}

TEST(IniFile, ParsesTolerantlyButRejectsWhatIsNoIniFile)
{
    // Nothing at all or comments alone make a readable, empty file, but items without a section do
    // not. In the LF case the result is 1 because K = 2 stands in a comment. The NUL case needs
    // its length spelled out, or the array would end before the NUL.
    const struct {
        const char *name;
        QByteArray bytes;
        bool readable;
        std::optional<int64_t> k;
    } cases[] = {
        {"empty file", "", true, std::nullopt},
        {"comments only", "; nothing here\r\n", true, std::nullopt},
        {"LF line ends and junk lines", "junk\n[S]\nnot an item\n; K = 2\nK = 1\n", true, 1},
        {"NUL byte", QByteArray("[S]\r\nK = 1\r\n\0\x01\x02", 14), false, std::nullopt},
        {"no section", "K = 1\r\nmore text\r\n", false, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<IniFile> ini = IniFile::parse(c.bytes);
        ASSERT_EQ(ini.has_value(), c.readable) << c.name;
        if (ini) {
            EXPECT_EQ(ini->getInt(QStringLiteral("S"), QStringLiteral("K")), c.k) << c.name;
        }
    }
}

TEST(IniFile, IgnoresItemsBeforeTheFirstSectionAndMergesRepeatedSections)
{
    const IniFile ini = parsed("K = 0\r\n[S]\r\nA = 1\r\n[T]\r\nB = 2\r\n[s]\r\nC = 3\r\n");
    EXPECT_FALSE(ini.hasKey(QStringLiteral("S"), QStringLiteral("K")));
    EXPECT_EQ(ini.getInt(QStringLiteral("S"), QStringLiteral("C")), 3);
    // The second [s] adds to the first section and keeps that one's spelling and place, so C comes
    // before [T]. K had no section and is gone.
    EXPECT_EQ(ini.toBytes(), QByteArray("[S]\r\nA = 1\r\nC = 3\r\n\r\n[T]\r\nB = 2\r\n\r\n"));
}

TEST(IniFile, WritesAndReadsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.ini"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content, so a write that did not cut the old file off would leave a tail
    // of z behind.
    old.write(QByteArray(5000, 'z'));
    old.close();

    ASSERT_TRUE(layoutSample().writeFile(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), fixture(QStringLiteral("layout.ini")));

    const std::optional<IniFile> read = IniFile::readFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->getString(QStringLiteral("second section"), QStringLiteral("LONG")), kLongText);
}

TEST(IniFile, ReportsPathsThatCannotBeWrittenOrRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A directory cannot be opened for writing, and on the next line the missing parent directory
    // is not created.
    EXPECT_FALSE(layoutSample().writeFile(dir.path()));
    EXPECT_FALSE(layoutSample().writeFile(dir.filePath(QStringLiteral("missing/out.ini"))));

    const QString oversized = dir.filePath(QStringLiteral("big.ini"));
    QFile big(oversized);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Five bytes over the limit and otherwise a valid file with one empty section, so its size is
    // the reason for the refusal.
    big.write("[S]\r\n" + QByteArray(IniFile::kMaxFileSize, ' '));
    big.close();

    // /dev/zero never ends, so readFile() must give up by itself instead of reading until the end.
    for (const QString &path :
         {dir.path(), dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("/dev/zero"),
          oversized, QStringLiteral(VK_FIXTURES_DIR "/ini/garbage.bin")})
        EXPECT_FALSE(IniFile::readFile(path).has_value()) << path.toStdString();
}

} // namespace
