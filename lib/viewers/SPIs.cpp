/*
 * Finds plug-in libraries in folders, opens each with dlopen and keeps it in a list that owns it.
 * A search lists matching files, lets a handler refuse each one, reads its API version through a
 * first temporary load and reopens it as the class for that version. Image plug-ins also get their
 * extensions registered with the picture formats, which is how pictures later reach them. The list
 * object must be the only one alive, and on destruction it frees the plug-ins and unregisters the
 * extensions.
 */
#include "SPIs.h"

#include "PictureFormats.h"
#include "SPIBmp.h"
#include "lib/platform/SjisCodec.h"
#include "lib/zy/ZyFileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>
#include <link.h>

namespace zy {

namespace {

TSPIs *g_instance = nullptr;

struct DefaultClass {
  bool set = false;
  TGraphicClass cls;
  QString name;
};
DefaultClass &defaultClass() {
  static DefaultClass d;
  return d;
}

// Plug-in texts are UTF-8; older ones may still answer in Shift-JIS.
QString pluginText(const char *buf) {
  // The view ends at the first zero byte, so the caller must hand over a terminated buffer.
  const std::string_view bytes(buf);
  if (IsValidUtf8(bytes))
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  const std::string utf8 = SjisToUtf8Plain(bytes);
  return QString::fromStdString(utf8);
}

QString withSlash(const QString &folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Compares two texts ignoring the case of a to z only, independent of locale. It serves extensions
// and whole file paths alike.
bool extEquals(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= 'a' && x <= 'z')
      x -= 32;
    if (y >= 'a' && y <= 'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------- TSPI

TSPI::TSPI(const QString &path) {
  // A name without a slash would make dlopen search the library path.
  const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  // RTLD_NOW makes an unresolved symbol fail here rather than in a later plug-in call. RTLD_LOCAL
  // keeps the equally named exports of different plug-ins apart.
  m_module = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!m_module)
    throw ESPIFOpenErrorSPI(
        QStringLiteral("%1:Susie Pluginがロードできませんでした").arg(path).toStdString());
  // The path the loader recorded is preferred, since IndexOfFileName compares against it to spot a
  // plug-in that is already loaded.
  link_map *map = nullptr;
  if (dlinfo(m_module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
    m_fileName = QFile::decodeName(map->l_name);
  else
    m_fileName = path;

  // A missing export just leaves its pointer null here; init decides whether the class can do
  // without it.
  auto sym = [this](const char *name) { return dlsym(m_module, name); };
  GetPluginInfo = reinterpret_cast<SPIGetPluginInfo>(sym("GetPluginInfo"));
  IsSupported = reinterpret_cast<SPIIsSupported>(sym("IsSupported"));
  GetPictureInfo = reinterpret_cast<SPIGetPictureInfo>(sym("GetPictureInfo"));
  GetPicture = reinterpret_cast<SPIGetPicture>(sym("GetPicture"));
  GetPreview = reinterpret_cast<SPIGetPreview>(sym("GetPreview"));
  GetArchiveInfo = sym("GetArchiveInfo");
  GetFileInfo = sym("GetFileInfo");
  GetFile = sym("GetFile");
  ConfigurationDlg = sym("ConfigurationDlg");
}

TSPI::~TSPI() {
  if (m_module)
    dlclose(m_module);
}

QStringList TSPI::RequiredExports() const {
  return {QStringLiteral("GetPluginInfo")};
}

QStringList TLoaderSPI::RequiredExports() const {
  return TSPI::RequiredExports() << QStringLiteral("IsSupported");
}

// Adds to the inherited names, giving GetPluginInfo, IsSupported, GetPictureInfo, GetPicture.
// GetPreview is not demanded, so its pointer must be tested before use.
QStringList TInSPI::RequiredExports() const {
  return TLoaderSPI::RequiredExports()
         << QStringLiteral("GetPictureInfo") << QStringLiteral("GetPicture");
}

QStringList TAmSPI::RequiredExports() const {
  return TLoaderSPI::RequiredExports()
         << QStringLiteral("GetArchiveInfo") << QStringLiteral("GetFileInfo")
         << QStringLiteral("GetFile");
}

// Runs after construction because RequiredExports is virtual and a base constructor would reach
// only the TSPI version. The exports are checked first, as info calls GetPluginInfo without
// testing it.
void TSPI::init() {
  for (const QString &name : RequiredExports()) {
    if (!dlsym(m_module, name.toLatin1().constData()))
      throw ESPIInvalidAPI(QStringLiteral("%1は[%2]では使えないSusie Plugin APIです")
                               .arg(name, m_fileName)
                               .toStdString());
  }
  const QString version = info(0);
  if (!version.isNull())
    m_apiVersion = version;
  const QString desc = info(1);
  if (!desc.isNull())
    m_description = desc;
  // Entries come in pairs: 2 and 3, then 4 and 5, up to the first missing one. A filter without a
  // name is dropped, so both lists stay equally long, which registerFormats relies on.
  for (int n = 2;; n += 2) {
    const QString filter = info(n);
    if (filter.isNull())
      break;
    const QString name = info(n + 1);
    if (name.isNull())
      break;
    m_extensions << filter;
    m_descriptions << name;
  }
}

// Null when the plug-in has no such entry.
QString TSPI::info(int index) const {
  char buf[256] = {};
  // Passing 255 leaves the last of the 256 bytes for the terminator. An answer of 4 puts the zero
  // at buf[4]; an answer of 255 or more relies on the one at buf[255].
  const int32_t len = GetPluginInfo(index, buf, 255);
  if (len <= 0)
    return QString();
  buf[255] = 0;
  if (len < 255)
    buf[len] = 0;
  return pluginText(buf);
}

std::unique_ptr<TSPI> TSPI::Load(const QString &path) {
  try {
    // The temporary plug-in is closed at the end of this statement, so the version must be copied,
    // not held by reference. The file is then opened again as the matching class.
    QString version = Open<TSPI>(path)->APIVersion();
    if (version == QLatin1String("00IN"))
      return Open<TInSPI>(path);
    if (version == QLatin1String("00AM"))
      return Open<TAmSPI>(path);
    if (version == QLatin1String("00XN"))
      return Open<TXnSPI>(path);
    return Open<TSPI>(path);
  } catch (const ESPIFOpenErrorSPI &) {
    return nullptr;
  } catch (const ESPIInvalidSPI &) {
    return nullptr;
  }
}

// ---------------------------------------------------------------- TSPIs

TSPIs::TSPIs() {
  if (g_instance)
    throw ESPIDupCreateSPIs("TSPIs は複数生成できません");
  g_instance = this;
}

TSPIs::~TSPIs() {
  Clear();
  // The registered extensions would lead to plug-ins that are gone.
  TPictureFormats::Instance().UnregisterClass(DefaultGraphicClassName());
  g_instance = nullptr;
}

TSPIs *TSPIs::Instance() {
  return g_instance;
}

TGraphicClass TSPIs::DefaultGraphicClass() {
  const auto &d = defaultClass();
  return d.set ? d.cls : SPIBitmapGraphicClass();
}

QString TSPIs::DefaultGraphicClassName() {
  const auto &d = defaultClass();
  return d.set ? d.name : QStringLiteral("TSPIBitmap");
}

// Call this before plug-ins are added: extensions are registered under the name in force at that
// time, while the destructor unregisters by the name in force at the end.
void TSPIs::SetDefaultGraphicClass(const TGraphicClass &cls, const QString &className) {
  auto &d = defaultClass();
  d.set = true;
  d.cls = cls;
  d.name = className;
}

void TSPIs::Loaded() {
  if (AutoSearch)
    SearchPlugins(QStringLiteral("*.spi"));
}

// The order of the result is fixed by the code, whatever the order in SearchOptions. Each folder
// ends in a slash because searchFolder appends file names directly.
QStringList TSPIs::SearchFolders() const {
  QStringList folders;
  auto has = [this](TSPISearchOption o) { return SearchOptions.contains(o); };
  if (has(TSPISearchOption::spsSusieDir) && !SusieDir.isEmpty())
    folders << withSlash(SusieDir);
  if (has(TSPISearchOption::spsAppDir))
    folders << withSlash(QCoreApplication::applicationDirPath());
  // spsCurrentDir is never searched.
  if (has(TSPISearchOption::spsSystemDir)) {
    const QString dir = GetSystemFolder(2);
    if (!dir.isEmpty())
      folders << withSlash(dir);
  }
  if (has(TSPISearchOption::spsWindowsDir)) {
    const QString dir = GetWindowsFolder();
    if (!dir.isEmpty())
      folders << withSlash(dir);
  }
  return folders;
}

void TSPIs::SearchPlugins(const QString &mask) {
  const int slash = int(mask.lastIndexOf(u'/'));
  if (slash >= 0) {
    searchFolder(withSlash(mask.left(slash + 1)), mask.mid(slash + 1));
    return;
  }
  for (const QString &folder : SearchFolders())
    searchFolder(folder, mask);
}

void TSPIs::searchFolder(const QString &folder, const QString &mask) {
  QDir dir(folder);
  if (!dir.exists())
    return;
  QStringList files;
  const QStringList names =
      dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString &name : names) {
    // Resolving links makes two names for one file count once. A dangling link yields an empty
    // path and is passed over.
    const QString path = QFileInfo(folder + name).canonicalFilePath();
    if (!path.isEmpty() && IndexOfFileName(path) < 0 && !files.contains(path))
      files << path;
  }
  for (const QString &path : files) {
    bool accept = true;
    if (OnSearching)
      OnSearching(this, path, accept);
    if (!accept)
      continue;
    std::unique_ptr<TSPI> spi;
    try {
      // A file that cannot be loaded comes back as nullptr and is skipped silently; only a missing
      // export gives a warning.
      spi = TSPI::Load(path);
    } catch (const ESPIInvalidAPI &e) {
      // One faulty plug-in must not keep the others (or the program) from starting.
      const QString message = QString::fromUtf8(e.what());
      if (OnWarning)
        OnWarning(this, message);
      else
        qWarning("%s", e.what());
      continue;
    }
    if (!spi)
      continue;
    // An exception from a handler or from registration costs only this plug-in, and the search
    // goes on. A refused one is freed when spi leaves scope.
    try {
      accept = true;
      if (OnSearch)
        OnSearch(this, spi.get(), accept);
      if (accept)
        Add(std::move(spi));
    } catch (...) {
    }
  }
}

void TSPIs::Add(std::unique_ptr<TSPI> spi) {
  TSPI *raw = spi.get();
  // The list takes ownership before registration, so raw stays valid for the handlers. They must
  // not alter the list, because the rollback removes whatever is last.
  m_items.push_back(std::move(spi));
  if (!dynamic_cast<TInSPI *>(raw))
    return;
  try {
    registerFormats(raw);
  } catch (...) {
    m_items.pop_back();
    throw;
  }
}

void TSPIs::registerFormats(TSPI *raw) {
  const QString className = DefaultGraphicClassName();
  for (int i = 0; i < raw->Extensions().size(); ++i) {
    // Set once per filter, so a class changed by the handler for "*.pic" in "*.pic;*.pi" also
    // applies to "pi" unless changed again. The registered class name stays the same either way.
    TGraphicClass cls = DefaultGraphicClass();
    const QString description = raw->Descriptions().at(i);
    for (const QString &pattern : raw->Extensions().at(i).split(u';')) {
      const int dot = int(pattern.indexOf(u'.'));
      const QString ext = dot >= 0 ? pattern.mid(dot + 1) : pattern;
      if (OnPictureRegister)
        OnPictureRegister(this, raw, ext, description, cls);
      if (cls.isValid())
        TPictureFormats::Instance().Register(ext, description, cls, className);
    }
  }
}

// Erasing from the front unloads the plug-ins in load order. Registered extensions are left alone
// here.
void TSPIs::Clear() {
  while (!m_items.empty())
    m_items.erase(m_items.begin());
}

int TSPIs::IndexOfFileName(const QString &path) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (extEquals(m_items[i]->FileName(), path))
      return int(i);
  return -1;
}

// If A, B and D match and C does not, loading them alphabetically gives D, B, A, C. The pointers
// are not owned and die with their list entries.
std::vector<TInSPI *> TSPIs::InSPIsForExt(const QString &ext) const {
  // An empty extension stays empty instead of becoming ".", so nothing matches and all image
  // plug-ins follow in load order.
  const QString want = ext.isEmpty() || ext.startsWith(u'.') ? ext : u'.' + ext;
  std::vector<TInSPI *> matching, others;
  for (const auto &item : m_items) {
    auto *in = dynamic_cast<TInSPI *>(item.get());
    if (!in)
      continue;
    bool match = false;
    // Every pattern of a filter counts, not only its last one.
    for (const QString &filter : in->Extensions()) {
      for (const QString &pattern : filter.split(u';')) {
        const int dot = int(pattern.lastIndexOf(u'.'));
        if (dot >= 0 && !want.isEmpty() && extEquals(pattern.mid(dot), want))
          match = true;
      }
    }
    if (match)
      matching.insert(matching.begin(), in);
    else
      others.push_back(in);
  }
  matching.insert(matching.end(), others.begin(), others.end());
  return matching;
}

} // namespace zy
