// Archive members whose names carry command-line syntax (quotes, switches,
// response files, wildcards, blanks and line breaks): extracting one, or
// listing a page of them, writes that member alone, inside its folder.

#include "DmFixture.h"

#include "lib/viewers/ImageListView.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

void PutLe(std::string &out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t Crc16(const std::string &data) {
  std::uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// libarchive writes no LHA: stored members (-lh0-) under level 0 headers.
void WriteLha(const QString &path, const std::vector<TZipMember> &members) {
  std::string out;
  for (const TZipMember &m : members) {
    std::string h(2, '\0');
    h += "-lh0-";
    PutLe(h, std::uint32_t(m.content.size()), 4);
    PutLe(h, std::uint32_t(m.content.size()), 4);
    PutLe(h, 0, 2);                           // 00:00:00
    PutLe(h, (43u << 9) | (1u << 5) | 1u, 2); // 2023-01-01
    h += '\x20';                              // attribute: archive
    h += '\0';                                // header level
    h += static_cast<char>(m.name.size());
    h += m.name;
    PutLe(h, Crc16(m.content), 2);
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (size_t i = 2; i < h.size(); ++i)
      sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum);
    out += h + m.content;
  }
  out += '\0';
  DmFixture::WriteFile(path, QByteArray::fromStdString(out));
}

std::string Text(const QString &path) {
  return DmFixture::ReadFile(path).toStdString();
}

// Regular files below folder, by path relative to it, with their content.
std::map<std::string, std::string> FilesBelow(const QString &folder) {
  std::map<std::string, std::string> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(folder).relativeFilePath(path).toStdString()] = Text(path);
  }
  return files;
}

class ArchiveMemberNames : public DmFixture {
protected:
  void SetUp() override {
    DmFixture::SetUp();
    dir_ = TempDir("arcnames");
    outside_ = TempDir("outside");
    const std::string out = outside_.toStdString();
    // Each member's content is its own name, so any mix-up shows.
    for (const std::string &name :
         {std::string("pic.jpg\" -o \"") + out + "/\" \".bashrc",
          std::string("a\" -o") + out + " \"payload.txt", "-o" + out + "/x", "@" + out + "/list",
          std::string("--"), std::string("\"\""), std::string("blank and\ttab\nline.txt"),
          std::string("*"), std::string("a?c"), std::string("[ab].txt"), std::string("sub/-f.txt")})
      hostile_.push_back(name);
    for (const char *name : {".bashrc", "payload.txt", "abc", "a.txt"})
      plain_.push_back(name);
  }

  QString Write(const char *format) {
    std::vector<TZipMember> members;
    for (const std::string &n : plain_)
      members.push_back({n, n});
    for (const std::string &n : hostile_)
      members.push_back({n, n});
    const QString path = dir_ + "/names." + format;
    if (QString(format) == "lzh")
      WriteLha(path, members);
    else
      WriteArchive(path, members);
    return path;
  }

  QString dir_, outside_;
  std::vector<std::string> hostile_, plain_;
};

const char *const kFormats[] = {"tar", "tar.gz", "7z", "zip", "lzh"};

} // namespace

TEST_F(ArchiveMemberNames, EachMemberIsExtractedAloneInsideItsFolder) {
  for (const char *format : kFormats) {
    const QString arc = Write(format);
    std::map<std::string, std::string> expected;
    QString folder;
    for (const std::string &name : hostile_) {
      const QString member = QString::fromStdString(name);
      const QString path = dm_->ExtractArchive(arc, member, false);
      ASSERT_FALSE(path.isEmpty()) << format << " " << name;
      EXPECT_EQ(Text(path), name) << format;
      folder = path.left(path.size() - member.size() - 1);
      expected[name] = name;
      // Nothing but the members asked for so far: "*" is no wildcard here.
      EXPECT_EQ(FilesBelow(folder), expected) << format << " " << name;
    }
    EXPECT_TRUE(QDir(outside_).isEmpty()) << format;
    EXPECT_TRUE(folder.startsWith(inf_->TempDir + "/")) << format;
  }
}

TEST_F(ArchiveMemberNames, ListingAPageNeitherWritesOutsideNorOverwritesKeptCopies) {
  for (const char *format : kFormats) {
    const QString arc = Write(format);
    const int b = AddBook(format), p = AddPage(b, "P");
    // Kept copies of the plain members, changed since they were extracted.
    QString folder;
    for (const std::string &name : plain_) {
      const QString path = dm_->ExtractArchive(arc, QString::fromStdString(name), false);
      ASSERT_FALSE(path.isEmpty()) << format << " " << name;
      WriteFile(path, "kept");
      folder = QFileInfo(path).absolutePath();
    }
    for (const std::string &name : hostile_)
      AddScrap(b, p, QString::fromStdString(name), cFTYPE_ID_TXT, arc);

    zy::TImageListView list;
    dm_->spMakeList(&list, b, p);
    EXPECT_EQ(list.Items()->Count(), int(hostile_.size())) << format;
    // Whatever listing extracts, each copy holds its own member: the kept
    // ones as they were left, any other its own content.
    for (const auto &[name, content] : FilesBelow(folder))
      EXPECT_EQ(content, std::count(plain_.begin(), plain_.end(), name) ? "kept" : name)
          << format << " " << name;
    EXPECT_TRUE(QDir(outside_).isEmpty()) << format;
  }
}
