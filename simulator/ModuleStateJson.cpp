/*
 * Turns a module's state into one JSON object by nesting small builders: moduleStateJson calls a
 * helper for the calibration, the EEPROM record, the manual stage and the camera's true model, and
 * these share paramsJson and pointJson. The functions keep nothing between calls and only read
 * their arguments. What is absent appears as JSON null, so a reader can tell "not received" from a
 * zero.
 */
#include "simulator/ModuleStateJson.h"

#include "simulator/CalibrationFrame.h"
#include "simulator/SimulatedModule.h"
#include "simulator/StoredCalibration.h"

#include <QByteArray>
#include <QJsonValue>

#include <algorithm>
#include <cstring>

namespace simulator {

using namespace ModuleProtocol;

namespace {

// Copies the bits that readU32 assembled into a float, which needs neither an aligned address nor
// a pointer cast: 0x3F800000 becomes 1.0.
float readF32(const unsigned char* p)
{
    const std::uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QJsonObject calibrationJson(const StoredCalibration& c)
{
    QJsonArray offsets;
    // offsetCount bounds the list, so entries of c.offsets beyond it are not shown; it must not
    // exceed the size of c.offsets.
    for (int i = 0; i < c.offsetCount; ++i)
        offsets.append(pointJson(c.offsets[static_cast<size_t>(i)]));
    QJsonValue thresholds = QJsonValue::Null;
    if (c.hasYThresholds)
        thresholds = QJsonArray{c.yThreshold1, c.yThreshold2};
    // The explicit length keeps zero bytes inside the block from ending it. The hex text is
    // separated by spaces: bytes 10 and 255 read "0a ff".
    const QByteArray block(reinterpret_cast<const char*>(c.trackingBlock.data()),
                           static_cast<int>(c.trackingBlock.size()));
    return QJsonObject{
        {"parameters", paramsJson(c.params)},
        {"windowWidth", c.windowWidth},
        {"windowHeight", c.windowHeight},
        {"ceiling", c.ceiling},
        {"rear", c.rear},
        {"lens", c.lens},
        {"environment", c.environment},
        {"pointOffsets", offsets},
        {"trackingBlock", QString::fromLatin1(block.toHex(' '))},
        {"yThresholds", thresholds},
    };
}

// The stored record as the link reads it from DAT_EEPROM when it opens the module.
QJsonObject eepromRecordJson(const std::array<unsigned char, kEepromSize>& eeprom)
{
    // The count is shown as stored, but the loop below clamps it, so a damaged record cannot make
    // it read outside the offset area: a count of -1 is reported as -1 with an empty list. An
    // offset takes 8 bytes, x then y; offset 2 has x at byte 16 and y at byte 20.
    const unsigned char* e = eeprom.data();
    const int count = readI32(e + kEepromOffsetCountOffset);
    QJsonArray offsets;
    for (int i = 0; i < std::clamp(count, 0, kMaxPointOffsets); ++i)
        offsets.append(pointJson(
            cv::Point2d(readF32(e + kEepromOffsetsOffset + 8 * i), readF32(e + kEepromOffsetsOffset + 8 * i + 4))));
    return QJsonObject{
        {"pointOffsetCount", count},
        {"pointOffsets", offsets},
        {"windowWidth", readU16(e + kEepromWidthOffset)},
        {"windowHeight", readU16(e + kEepromHeightOffset)},
        {"ceiling", e[kEepromCeilingOffset]},
        {"rear", e[kEepromRearOffset]},
        {"lens", e[kEepromLensOffset]},
        {"environment", e[kEepromEnvironmentOffset]},
    };
}

QJsonObject manualJsonOf(const ManualStage& manual)
{
    // Marks not yet recorded are left out, so an entry's place in the array is not its mark
    // number: with marks 0 and 2 recorded, the second entry carries "mark" 2.
    QJsonArray points;
    for (size_t k = 0; k < manual.recorded.size(); ++k) {
        if (!manual.recorded[k])
            continue;
        points.append(QJsonObject{{"mark", static_cast<int>(k)},
                                  {"camera", pointJson(manual.camera[k])},
                                  {"pressedAt", pointJson(manual.pressedAt[k])}});
    }
    return QJsonObject{{"active", manual.active}, {"mark", manual.mark}, {"points", points}};
}

QJsonValue truthJson(const ModuleState& state, const CameraModel* truth, cv::Size window)
{
    if (truth == nullptr)
        return QJsonValue::Null;
    QJsonObject json{
        {"camera", paramsJson(truth->params())}, {"windowWidth", window.width}, {"windowHeight", window.height}};
    // The frame comes from the calibration's own mounting and window size, which may differ from
    // the window passed in.
    if (state.calibration) {
        const StoredCalibration& c = *state.calibration;
        const CalibrationFrame frame{c.ceiling != 0, c.rear != 0, c.windowWidth, c.windowHeight};
        json.insert("cameraInCalibrationFrame", paramsJson(frame.calibrationOf(*truth).params()));
    }
    return json;
}

}  // namespace

QJsonArray paramsJson(const CameraModel::Params& params)
{
    QJsonArray array;
    for (double p : params)
        array.append(p);
    return array;
}

QJsonArray pointJson(cv::Point2d point)
{
    return QJsonArray{point.x, point.y};
}

QJsonObject manualStageJson(const ManualStage& manual)
{
    return manualJsonOf(manual);
}

QJsonObject moduleStateJson(const ModuleState& state, const CameraModel* truth, cv::Size truthWindow)
{
    QJsonValue fixCoord = QJsonValue::Null;
    if (state.fixCoord.received)
        fixCoord = QJsonObject{{"mode", state.fixCoord.mode}, {"ratio", state.fixCoord.ratio}};
    // The explicit QJsonValue gives both branches of the conditional one type; an object and the
    // Null constant have none in common.
    const QJsonObject stored{
        {"trackingRunning", state.trackingRunning},
        {"touchMode", state.touchMode},
        {"calibration", state.calibration ? QJsonValue(calibrationJson(*state.calibration)) : QJsonValue::Null},
        {"fixCoordRatio", fixCoord},
        {"eepromRecord", eepromRecordJson(state.settings.eeprom)},
    };
    return QJsonObject{
        {"storedByHost", stored},
        {"measuredByModule", QJsonObject{{"manualStage", manualStageJson(state.manual)}}},
        {"groundTruth", truthJson(state, truth, truthWindow)},
    };
}

}  // namespace simulator
