/*
 * Turns each call of the interpreter's view into text and appends it to one list, so that a test
 * can compare a whole sequence, order and repeats included, with the lines it expects. Name and
 * Flag give the enums and booleans their spelling, and numbers go through to_string. The texts are
 * compared as they stand, so a change in spelling or spacing here changes what the tests must
 * expect.
 */
#pragma once
// A view of the interpreter that writes down every change the rules make to the window, one
// readable line per call: for tests that compare what the rules did.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Interpreter.h"

namespace kabinvox::testing {

using Calls = std::vector<std::string>;

// Any value other than Driver reads as Passenger.
inline std::string Name(protocol::Station station) {
    return station == protocol::Station::Driver ? "Driver" : "Passenger";
}

inline std::string Name(protocol::Channel channel) {
    switch (channel) {
        case protocol::Channel::DriverSpeaker:
            return "DriverSpeaker";
        case protocol::Channel::DriverHandset:
            return "DriverHandset";
        case protocol::Channel::PassengerSpeaker:
            return "PassengerSpeaker";
        case protocol::Channel::PassengerHandset:
            return "PassengerHandset";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

// Words keep a switch apart from a position: "true" here, "1" for a slider at 1.
inline std::string Flag(bool on) { return on ? "true" : "false"; }

class RecordingView : public protocol::InterpreterView {
  public:
    // Grows until the test clears it; public, so a test can drop the calls of its preparation and
    // compare only what follows.
    Calls calls;

    void SelectMode(std::int32_t item) override {
        calls.push_back("SelectMode(" + std::to_string(item) + ")");
    }
    void SetMuteIndicator(bool on) override {
        calls.push_back("SetMuteIndicator(" + Flag(on) + ")");
    }
    void SetCallIndicator(protocol::Station station, bool pressed) override {
        calls.push_back("SetCallIndicator(" + Name(station) + "," + Flag(pressed) + ")");
    }
    void SetHandsetIndicator(protocol::Station station, bool lifted) override {
        calls.push_back("SetHandsetIndicator(" + Name(station) + "," + Flag(lifted) + ")");
    }
    void SetTalkTime(const std::string& text) override {
        // The quotes make an empty text visible, as SetTalkTime(""). Quotes inside the text are
        // not escaped.
        calls.push_back("SetTalkTime(\"" + text + "\")");
    }
    void SetOverload(bool on) override { calls.push_back("SetOverload(" + Flag(on) + ")"); }
    void SetMaxTalkTime(const std::string& minutes) override {
        calls.push_back("SetMaxTalkTime(\"" + minutes + "\")");
    }
    void SetHandsetPresence(protocol::Station station, bool fitted) override {
        calls.push_back("SetHandsetPresence(" + Name(station) + "," + Flag(fitted) + ")");
    }
    void SetLevelBar(protocol::Station station, int position) override {
        // Arguments are joined by a comma without a space: the driver's bar at 5 gives
        // SetLevelBar(Driver,5).
        calls.push_back("SetLevelBar(" + Name(station) + "," + std::to_string(position) + ")");
    }
    void SetLevelFigure(protocol::Station station, const std::string& text) override {
        calls.push_back("SetLevelFigure(" + Name(station) + ",\"" + text + "\")");
    }
    void MoveSliderFromDevice(protocol::Channel channel, int position) override {
        // Recorded under a shorter name than the method's, so expected lines must say MoveSlider.
        calls.push_back("MoveSlider(" + Name(channel) + "," + std::to_string(position) + ")");
    }
    void SetSliderEnabled(protocol::Channel channel, bool enabled) override {
        calls.push_back("SetSliderEnabled(" + Name(channel) + "," + Flag(enabled) + ")");
    }
    void SetStepper(protocol::Channel channel, int position) override {
        calls.push_back("SetStepper(" + Name(channel) + "," + std::to_string(position) + ")");
    }
    void SetStepperEnabled(protocol::Channel channel, bool enabled) override {
        calls.push_back("SetStepperEnabled(" + Name(channel) + "," + Flag(enabled) + ")");
    }
    void SetReadout(protocol::Channel channel, const std::string& text) override {
        calls.push_back("SetReadout(" + Name(channel) + ",\"" + text + "\")");
    }
    void SetReadoutEnabled(protocol::Channel channel, bool enabled) override {
        calls.push_back("SetReadoutEnabled(" + Name(channel) + "," + Flag(enabled) + ")");
    }
};

}  // namespace kabinvox::testing
