/*
 * Turns a module state into one JSON object with a section each for what the host stored, what the
 * module measured and the camera model taken as truth. olderModuleStateJson builds the sections in
 * turn and leaves the optional calibration and mark checks to two helpers. These return JSON null
 * for an absent value, so a reader finds the same keys in every result.
 */
#include "simulator/OlderStateJson.h"

#include "simulator/ModuleStateJson.h"
#include "simulator/SimulatedModule.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace simulator {

namespace {

// Reads found and errors at the index of each position, so both must hold at least as many entries
// as positions.
QJsonValue checkJson(const std::optional<PatternCentreCheck>& check)
{
    if (!check)
        return QJsonValue::Null;
    QJsonArray marks;
    for (size_t m = 0; m < check->positions.size(); ++m) {
        const cv::Point2d& found = check->found[m];
        // JSON has no NaN, so a mark without a finite found.x gets a null foundAt, and an error
        // that is negative or NaN becomes null too. The entry itself stays: with found.x NaN and
        // error -1, mark 2 is still listed with its position.
        marks.append(QJsonObject{
            {"mark", static_cast<int>(m)},
            {"position", pointJson(check->positions[m])},
            {"foundAt", std::isfinite(found.x) ? QJsonValue(pointJson(found)) : QJsonValue::Null},
            {"error", check->errors[m] >= 0.0 ? QJsonValue(check->errors[m]) : QJsonValue::Null},
        });
    }
    return QJsonObject{{"windowWidth", check->width}, {"windowHeight", check->height}, {"ceiling", check->ceiling},
                       {"rear", check->rear},         {"marks", marks},                {"result", check->result}};
}

QJsonValue parametersJson(const std::optional<OlderParameters>& parameters)
{
    if (!parameters)
        return QJsonValue::Null;
    return QJsonObject{{"parameters", paramsJson(parameters->params)},
                       {"windowWidth", parameters->width},
                       {"windowHeight", parameters->height},
                       {"ceiling", parameters->ceiling},
                       {"rear", parameters->rear}};
}

}  // namespace

QJsonObject olderModuleStateJson(const ModuleState& state, const CameraModel* truth, cv::Size truthWindow)
{
    const OlderCalibrationState& older = state.older;
    const QJsonObject stored{
        {"trackingRunning", state.trackingRunning},
        {"touchMode", state.touchMode},
        {"setupAlives", state.setupAlives},
        {"resolution", older.resolution},
        {"calibration", parametersJson(older.parameters)},
    };
    const QJsonObject measured{
        {"manualStage", manualStageJson(state.manual)},
        {"resultImagesReady", older.resultImagesReady},
        {"autoCheck", checkJson(older.autoCheck)},
        {"manualCheck", checkJson(older.manualCheck)},
    };
    // Stays null without a model, and truthWindow is then not read.
    QJsonValue groundTruth = QJsonValue::Null;
    if (truth != nullptr)
        groundTruth = QJsonObject{{"camera", paramsJson(truth->params())},
                                  {"windowWidth", truthWindow.width},
                                  {"windowHeight", truthWindow.height}};
    return QJsonObject{{"storedByHost", stored}, {"measuredByModule", measured}, {"groundTruth", groundTruth}};
}

}  // namespace simulator
