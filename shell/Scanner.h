#pragma once
// The scanner placeholder the application object holds for the contact-support window: no scanner is ever
// attached, so it reports model 0, no settings and no calibration.
#include <QString>
#include <memory>

namespace ModScanner {
// Scanner models; the contact-support window treats kPellowScanner apart.
enum ScannerModelType : qint32 { kNoScanner = 0, kPellowScanner = 6 };
} // namespace ModScanner

class ScannerSettings {
public:
    QString FormattedString() const { return QStringLiteral("scanner information n/a"); }
};

class Scanner {
public:
    ModScanner::ScannerModelType ScannerModel() const { return ModScanner::kNoScanner; }
    std::unique_ptr<::ScannerSettings> ScannerSettings() const { return std::make_unique<::ScannerSettings>(); }
    QString PellowCalibrationInformation() const { return {}; }
};
