/*
 * Holds INI text in memory as ordered sections of ordered items and converts it to and from bytes.
 * The put methods encode a value to its on-disk form at once and pass it to putItems, so toBytes
 * only has to join names and values. parse fills the same structure with raw values, and the get
 * methods decode them on request, which means a malformed number shows up only in getInt. Long
 * texts are spread over numbered keys that getString and putItems both know how to find.
 */
#include "core/iniFile.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>

namespace
{

QString matchForm(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

// Every lookup compares names: no copies, so a file with many items stays quick.
bool sameName(const QString &a, const QString &b)
{
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

QString lineKey(const QString &key, int lineNumber)
{
    // arg works on the literal alone, so a percent sign inside the key is left as it is. Number 7
    // gives " Line0007".
    return key + QStringLiteral(" Line%1").arg(lineNumber, 4, 10, QLatin1Char('0'));
}

// True for "KEY Line0001", "KEY Line0002", ... of the logical key.
bool isLineKeyOf(const QString &candidate, const QString &key)
{
    const QString prefix = matchForm(key) + QStringLiteral(" line");
    const QString form = matchForm(candidate);
    // lineKey pads to four digits, so fewer mean another key; numbers past 9999 grow longer and
    // still match.
    if (!form.startsWith(prefix) || form.size() < prefix.size() + 4)
        return false;
    for (qsizetype i = prefix.size(); i < form.size(); ++i)
        if (form.at(i) < u'0' || form.at(i) > u'9')
            return false;
    return true;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void appendEscaped(QByteArray &out, char32_t c)
{
    switch (c) {
    case U'\t':
        out += "\\t";
        return;
    case U'\n':
        out += "\\n";
        return;
    case U'\r':
        out += "\\r";
        return;
    case U'"':
        out += "\\\"";
        return;
    case U'\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    // Tested before the Latin-1 branch, since 0x7F to 0x9F would fit in one byte and otherwise go
    // out raw. The character 0x01 becomes \x01.
    if (isControl(c))
        out += "\\x" + QByteArray::number(static_cast<uint>(c), 16).rightJustified(2, '0');
    else if (c > 0xFF)
        out += '?';
    else
        out += static_cast<char>(c);
}

// The text comes as UTF-32, so a character beyond the 16-bit range is one unit here and yields a
// single '?' instead of two.
QByteArray quotedText(const std::u32string_view text)
{
    QByteArray out("\"");
    for (char32_t c : text)
        appendEscaped(out, c);
    out += '"';
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one escape sequence starting at the backslash raw[i]; returns the
// character and advances i past it. An unknown or cut-off escape stands for the
// backslash itself, so nothing of the text is lost.
char32_t unescapeAt(const QByteArray &raw, qsizetype &i)
{
    const char next = i + 1 < raw.size() ? raw.at(i + 1) : '\0';
    switch (next) {
    case 't':
        i += 2;
        return U'\t';
    case 'n':
        i += 2;
        return U'\n';
    case 'r':
        i += 2;
        return U'\r';
    case '"':
    case '\\':
        i += 2;
        return static_cast<unsigned char>(next);
    case 'x':
        // Both digits must be there, as appendEscaped pads to two; \x4 followed by a character
        // that is no hex digit keeps its backslash as text.
        if (i + 3 < raw.size() && hexDigit(raw.at(i + 2)) >= 0 && hexDigit(raw.at(i + 3)) >= 0) {
            const int value = hexDigit(raw.at(i + 2)) * 16 + hexDigit(raw.at(i + 3));
            i += 4;
            return static_cast<char32_t>(value);
        }
        break;
    default:
        break;
    }
    // Only the backslash is consumed, so \q comes back as a backslash and the loop in unquotedText
    // then reads q normally.
    i += 1;
    return U'\\';
}

// A quoted text ends at its closing quote; anything after it is ignored, and a
// missing closing quote ends the text at the end of the line.
QString unquotedText(const QByteArray &raw)
{
    QString text;
    qsizetype i = 1;
    while (i < raw.size() && raw.at(i) != '"') {
        if (raw.at(i) == '\\')
            text += QChar(unescapeAt(raw, i));
        else
            text += QChar(static_cast<unsigned char>(raw.at(i++)));
    }
    return text;
}

QString textOf(const QByteArray &raw)
{
    if (raw.startsWith('"'))
        return unquotedText(raw);
    return QString::fromLatin1(raw);
}

// A whole signed decimal number: an optional sign, digits, nothing else.
std::optional<int64_t> integerOf(const QByteArray &raw)
{
    QByteArray digits = raw;
    // std::from_chars accepts a minus but no plus, so the plus is removed here. The second test
    // keeps "+-5" from passing as -5.
    if (digits.startsWith('+')) {
        digits.remove(0, 1);
        if (digits.startsWith('-'))
            return std::nullopt;
    }
    int64_t value = 0;
    const char *end = digits.constData() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.constData(), end, value, 10);
    // An empty text and a value outside 64 bits set error; trailing characters, as in "12a", leave
    // ptr short of end.
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

// Finds the section or creates it at the end. The reference lasts only until another section is
// added, since sections_ may then move its elements.
IniFile::Section &IniFile::sectionFor(const QString &name)
{
    for (Section &s : sections_)
        if (sameName(s.name, name))
            return s;
    sections_.push_back(Section{name, {}});
    return sections_.back();
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : sections_)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

// Replaces every item the logical key had (a single item or its split lines) at
// the place of the first of them, so a value put again keeps its position.
void IniFile::putItems(const QString &section, const QString &key, std::vector<Item> items)
{
    std::vector<Item> &existing = sectionFor(section).items;
    std::optional<std::size_t> firstPlace;
    // Example: A, K Line0001, K Line0002, B. Both K items go at index 1, which firstPlace keeps,
    // and the new items land between A and B. The index is not advanced after an erase, as the
    // next item has moved into the gap.
    for (std::size_t i = 0; i < existing.size();) {
        if (sameName(existing[i].key, key) || isLineKeyOf(existing[i].key, key)) {
            existing.erase(existing.begin() + static_cast<std::ptrdiff_t>(i));
            firstPlace = firstPlace.value_or(i);
        } else {
            ++i;
        }
    }
    const auto place =
        existing.begin() + static_cast<std::ptrdiff_t>(firstPlace.value_or(existing.size()));
    existing.insert(place, std::make_move_iterator(items.begin()),
                    std::make_move_iterator(items.end()));
}

void IniFile::putInt(const QString &section, const QString &key, int64_t value)
{
    putItems(section, key, {Item{key, QByteArray::number(static_cast<qlonglong>(value))}});
}

void IniFile::putString(const QString &section, const QString &key, const QString &value)
{
    const std::u32string text = value.toStdU32String();
    if (std::ssize(text) <= kMaxLineLength) {
        putItems(section, key, {Item{key, quotedText(text)}});
        return;
    }
    std::vector<Item> lines;
    const std::u32string_view view(text);
    const auto lineLength = static_cast<std::size_t>(kMaxLineLength);
    // A text of 200 characters gives pieces of 80, 80 and 40 under Line0001 to Line0003. Cutting
    // before quoting keeps an escape sequence from being split over two items.
    for (std::size_t start = 0; start < view.size(); start += lineLength) {
        const int lineNumber = static_cast<int>(lines.size()) + 1;
        lines.push_back(Item{lineKey(key, lineNumber), quotedText(view.substr(start, lineLength))});
    }
    putItems(section, key, std::move(lines));
}

const QByteArray *IniFile::findValue(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (s == nullptr)
        return nullptr;
    // The first match counts: parse appends repeated keys without replacing, so the getters do not
    // see later duplicates.
    for (const Item &item : s->items)
        if (sameName(item.key, key))
            return &item.value;
    return nullptr;
}

std::optional<int64_t> IniFile::getInt(const QString &section, const QString &key) const
{
    const QByteArray *value = findValue(section, key);
    if (value == nullptr)
        return std::nullopt;
    return integerOf(*value);
}

std::optional<QString> IniFile::getString(const QString &section, const QString &key) const
{
    if (const QByteArray *value = findValue(section, key))
        return textOf(*value);
    const QByteArray *line = findValue(section, lineKey(key, 1));
    if (line == nullptr)
        return std::nullopt;
    QString text;
    // Stops at the first missing number, so a gap drops the lines after it.
    for (int n = 2; line != nullptr; ++n) {
        text += textOf(*line);
        line = findValue(section, lineKey(key, n));
    }
    return text;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    // The same two lookups as in getString, so it is true exactly when that returns a text; the
    // value need not suit getInt.
    return findValue(section, key) != nullptr || findValue(section, lineKey(key, 1)) != nullptr;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Section &s : sections_) {
        out += '[' + s.name.toLatin1() + "]\r\n";
        for (const Item &item : s.items)
            out += item.key.toLatin1() + " = " + item.value + "\r\n";
        out += "\r\n";
    }
    return out;
}

std::optional<IniFile> IniFile::parse(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    IniFile ini;
    Section *current = nullptr;
    bool strayContent = false;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']') && trimmed.size() >= 2) {
            // A section name that comes again leads back to the first section of that name. The
            // pointer is renewed on each section line, the only place here where sections_ grows,
            // so it stays valid for the items that follow.
            current = &ini.sectionFor(QString::fromLatin1(trimmed.mid(1, trimmed.size() - 2)));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (current == nullptr || eq < 0) {
            strayContent = strayContent || current == nullptr;
            continue;
        }
        // The writer puts one blank between key and '='; a key of its own may
        // end in a blank ("Panel width "), so only that one is taken off.
        QByteArray key = line.left(eq);
        if (key.endsWith(' '))
            key.chop(1);
        current->items.push_back(Item{QString::fromLatin1(key), line.mid(eq + 1).trimmed()});
    }
    // A file of only comments or blank lines leaves strayContent false and gives an empty IniFile.
    if (ini.sections_.empty() && strayContent)
        return std::nullopt;
    return ini;
}

WriteResult IniFile::writeFile(const QString &path) const
{
    return writeWholeFile(path, toBytes());
}

std::optional<IniFile> IniFile::readFile(const QString &path)
{
    // Only regular files: a directory cannot be read and a device such as
    // /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed is requested, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parse(bytes);
}
