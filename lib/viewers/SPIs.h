#pragma once

// The image plug-in host: finds "*.spi" shared objects in a set of folders,
// loads each into an object of the class its API version calls for, and
// registers the picture extensions of the image plug-ins.

#include "SPIApi.h"
#include "ThumbMaker.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zy {

class ESPIError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// The shared object cannot be loaded.
class ESPIFOpenErrorSPI : public ESPIError {
public:
  using ESPIError::ESPIError;
};
// An export that the plug-in's kind requires is missing.
class ESPIInvalidAPI : public ESPIError {
public:
  using ESPIError::ESPIError;
};
// A second TSPIs.
class ESPIDupCreateSPIs : public ESPIError {
public:
  using ESPIError::ESPIError;
};
// Declared for invalid plug-ins; treated like a load failure.
class ESPIInvalidSPI : public ESPIError {
public:
  using ESPIError::ESPIError;
};

// One loaded plug-in. Objects are made by TSPI::Load (the factory) or
// TSPI::Open<T>, which check the exports the class requires.
class TSPI {
public:
  virtual ~TSPI();
  TSPI(const TSPI &) = delete;
  TSPI &operator=(const TSPI &) = delete;

  // Loads the file into a new object of class T (exports checked, plug-in
  // information read). Throws ESPIFOpenErrorSPI or ESPIInvalidAPI.
  template <class T> static std::unique_ptr<T> Open(const QString &path) {
    std::unique_ptr<T> spi(new T(path));
    spi->init();
    return spi;
  }
  // The factory: the class by the API version; nullptr when the file cannot
  // be loaded. ESPIInvalidAPI passes on.
  static std::unique_ptr<TSPI> Load(const QString &path);

  const QString &FileName() const { return m_fileName; }
  const QString &APIVersion() const { return m_apiVersion; }
  const QString &Description() const { return m_description; }
  const QStringList &Extensions() const { return m_extensions; }
  const QStringList &Descriptions() const { return m_descriptions; }

  // Entry points, nullptr when not exported.
  SPIGetPluginInfo GetPluginInfo = nullptr;
  SPIIsSupported IsSupported = nullptr;
  SPIGetPictureInfo GetPictureInfo = nullptr;
  SPIGetPicture GetPicture = nullptr;
  SPIGetPreview GetPreview = nullptr;
  void *GetArchiveInfo = nullptr;
  void *GetFileInfo = nullptr;
  void *GetFile = nullptr;
  void *ConfigurationDlg = nullptr;

protected:
  explicit TSPI(const QString &path);
  // The names of the required exports, in the order they are checked.
  virtual QStringList RequiredExports() const;

private:
  void init();
  QString info(int index) const;

  void *m_module = nullptr;
  QString m_fileName;
  QString m_apiVersion;
  QString m_description;
  QStringList m_extensions;
  QStringList m_descriptions;
};

class TLoaderSPI : public TSPI {
protected:
  using TSPI::TSPI;
  QStringList RequiredExports() const override;
};

// Image input ("00IN").
class TInSPI : public TLoaderSPI {
  friend class TSPI;

protected:
  using TLoaderSPI::TLoaderSPI;
  QStringList RequiredExports() const override;
};

// Archive ("00AM").
class TAmSPI : public TLoaderSPI {
  friend class TSPI;

protected:
  using TLoaderSPI::TLoaderSPI;
  QStringList RequiredExports() const override;
};

// "00XN".
class TXnSPI : public TSPI {
  friend class TSPI;

protected:
  using TSPI::TSPI;
};

enum class TSPISearchOption { spsSusieDir, spsAppDir, spsCurrentDir, spsSystemDir, spsWindowsDir };
using TSPISearchOptions = QList<TSPISearchOption>;

// The plug-in list. Only one may exist at a time.
class TSPIs {
public:
  TSPIs();
  ~TSPIs();
  TSPIs(const TSPIs &) = delete;
  TSPIs &operator=(const TSPIs &) = delete;

  // The one instance, nullptr when none exists.
  static TSPIs *Instance();

  // The class every image plug-in extension is registered under; the
  // plug-in picture's loader unless set otherwise.
  static TGraphicClass DefaultGraphicClass();
  static QString DefaultGraphicClassName();
  static void SetDefaultGraphicClass(const TGraphicClass &cls, const QString &className);

  bool AutoSearch = true;
  TSPISearchOptions SearchOptions{TSPISearchOption::spsSusieDir, TSPISearchOption::spsAppDir};
  bool MacBinary = true;
  bool GraphicPreview = false;
  // The plug-in folder of the outside picture viewer (spsSusieDir); not
  // searched while empty.
  QString SusieDir;

  // Before a file is loaded; may refuse it.
  std::function<void(TSPIs *sender, const QString &fileName, bool &accept)> OnSearching;
  // After it was loaded; a refused plug-in is freed.
  std::function<void(TSPIs *sender, TSPI *spi, bool &accept)> OnSearch;
  // Before an extension (without its dot) is registered; may change the class
  // (an invalid class registers nothing).
  std::function<void(TSPIs *sender, TSPI *spi, const QString &ext, const QString &description,
                     TGraphicClass &cls)>
      OnPictureRegister;
  // A plug-in skipped by the search because it lacks an export its kind
  // requires; without a handler the message goes to qWarning.
  std::function<void(TSPIs *sender, const QString &message)> OnWarning;

  // Runs SearchPlugins("*.spi") when AutoSearch is on (the component's
  // "loaded" moment).
  void Loaded();

  // A mask with a folder searches that folder only; otherwise the folders of
  // SearchOptions in their fixed order. The current folder is never searched:
  // a library planted there would run. A plug-in lacking a required export is
  // skipped with a warning.
  void SearchPlugins(const QString &mask);
  // Appends; an image plug-in's extensions are registered. When a
  // registration handler raises, the plug-in is taken out again.
  void Add(std::unique_ptr<TSPI> spi);
  void Clear();
  int IndexOfFileName(const QString &path) const;
  int Count() const { return int(m_items.size()); }
  TSPI *Items(int index) const { return m_items.at(size_t(index)).get(); }

  // Image plug-ins for a file extension (with or without its dot): those
  // whose filters list it first, the last loaded of them first, then the
  // others in load order. Every pattern of a filter counts ("*.pic;*.pi"
  // lists both). An empty extension matches no filter.
  std::vector<TInSPI *> InSPIsForExt(const QString &ext) const;

  // The folders of SearchOptions that would be searched, each ending in "/".
  QStringList SearchFolders() const;

private:
  void searchFolder(const QString &folder, const QString &mask);
  void registerFormats(TSPI *spi);

  std::vector<std::unique_ptr<TSPI>> m_items;
};

} // namespace zy
