#pragma once
// The form's controls by their form names, the names the panel's own documentation uses.
// FormLayout builds and places them; the window owns them through Qt's parent chain.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <array>

#include "ui/DebugPanes.h"
#include "ui/PortList.h"
#include "ui/Widgets.h"

namespace kabinvox::ui {

struct FormControls {
    QScrollArea* scrollArea;  // scrolls the form sideways to the debug panes
    QWidget* form;            // the whole form, wider than the window

    QFrame* Panel1;            // connection panel
    PortComboBox* cbPortName;  // port list
    QPushButton* btpOn;        // connect
    QPushButton* btpOff;       // disconnect, in the connect button's place

    QGroupBox* GroupBox28;    // mute group
    IndicatorPanel* Panel33;  // mute line indicator
    QPushButton* Button40;    // mute line on / off

    IndicatorPanel* Panel2;  // amplifier overload indicator
    QLabel* Label9;          // its caption
    QPushButton* Button2;    // overload reset

    QGroupBox* GroupBox2;  // maximum talk time group
    QLabel* Label10;       // its second caption line
    QLineEdit* Edit5;      // maximum talk time in minutes
    QPushButton* Button1;  // apply the maximum talk time

    QGroupBox* GroupBox8;  // device group
    QPushButton* BitBtn1;  // store the settings in the unit; red while some are not stored

    QFrame* Panel5;          // mode strip
    QLabel* Label3;          // mode caption
    ModeDisplay* ComboBox6;  // operating mode
    QLabel* Label11;         // talk-time caption
    ReadoutLabel* Label27;   // talk-time read-out; click: reset, double click: preset

    QFrame* Panel3;          // driver's station
    QLabel* Label1;          // its title
    QCheckBox* CheckBox1;    // driver's handset fitted
    QGroupBox* GroupBox4;    // driver's indicators
    IndicatorPanel* Panel7;  // driver's call button pressed
    QLabel* Label5;          // its caption
    IndicatorPanel* Panel8;  // driver's handset lifted
    QLabel* Label6;          // its caption
    QGroupBox* GroupBox1;    // driver's loudspeaker volume
    QLineEdit* Edit1;        // its read-out in dB
    UpDownStepper* UpDown1;  // its stepper
    TrackBar* TrackBar1;     // its slider
    QGroupBox* GroupBox3;    // driver's handset volume
    QLabel* Label106;        // its caption
    QLineEdit* Edit2;        // its read-out in dB
    UpDownStepper* UpDown2;  // its stepper
    TrackBar* TrackBar2;     // its slider
    QGroupBox* GroupBox10;   // driver's microphone level
    LevelBar* ProgressBar1;  // its bar in dB
    QFrame* Bevel3;          // the divider before its figure
    QLabel* Label13;         // its figure in dB
    QPushButton* Button3;    // level meter on / off

    QFrame* Panel4;           // passenger's station
    QLabel* Label2;           // its title
    QCheckBox* CheckBox2;     // passenger's handset fitted
    QGroupBox* GroupBox5;     // passenger's indicators
    IndicatorPanel* Panel9;   // passenger's call button pressed
    QLabel* Label7;           // its caption
    IndicatorPanel* Panel10;  // passenger's handset lifted; a click toggles it
    QLabel* Label8;           // its caption
    QGroupBox* GroupBox6;     // passenger's loudspeaker volume
    QLineEdit* Edit3;         // its read-out in dB
    UpDownStepper* UpDown3;   // its stepper
    TrackBar* TrackBar3;      // its slider
    QGroupBox* GroupBox7;     // passenger's handset volume
    QLabel* Label107;         // its caption
    QLineEdit* Edit4;         // its read-out in dB
    UpDownStepper* UpDown4;   // its stepper
    TrackBar* TrackBar4;      // its slider
    QGroupBox* GroupBox11;    // passenger's microphone level
    LevelBar* ProgressBar2;   // its bar in dB
    QFrame* Bevel2;           // the divider before its figure
    QLabel* Label12;          // its figure in dB
    QPushButton* Button4;     // level meter on / off

    StatusBar* StatusBar1;  // the link's state, or the last malformed line

    QLabel* Label101;      // caption of the sent-lines pane
    LinePane* Memo1;       // the lines sent
    QLabel* Label14;       // caption of the received-text pane
    StreamPane* Memo3;     // the raw text received
    QLabel* Label103;      // caption of the malformed-lines pane
    LinePane* Memo2;       // the lines whose layout was wrong
    QCheckBox* CheckBox5;  // the debug view on / off

    // The three debug panes, left to right.
    std::array<DebugPane*, 3> DebugPanes() const { return {Memo1, Memo3, Memo2}; }
};

// A control of a station, as a member of FormControls and by its form name.
template <class W>
struct Member {
    W* FormControls::*pointer;
    const char* name;
};

// The controls of one station's panel.
struct StationMembers {
    Member<QFrame> panel;
    Member<QLabel> title;
    Member<QCheckBox> presence;
    Member<QGroupBox> indicators;
    Member<IndicatorPanel> callIndicator;
    Member<QLabel> callCaption;
    Member<IndicatorPanel> handsetIndicator;
    Member<QLabel> handsetCaption;
    Member<QGroupBox> speakerGroup;
    Member<QLineEdit> speakerReadout;
    Member<UpDownStepper> speakerStepper;
    Member<TrackBar> speakerSlider;
    Member<QGroupBox> handsetGroup;
    Member<QLabel> handsetVolumeCaption;
    Member<QLineEdit> handsetReadout;
    Member<UpDownStepper> handsetStepper;
    Member<TrackBar> handsetSlider;
    Member<QGroupBox> meterGroup;
    Member<LevelBar> levelBar;
    Member<QFrame> bevel;
    Member<QLabel> levelFigure;
    Member<QPushButton> meterButton;
};

// Indexed by protocol::Station.
inline constexpr std::array<StationMembers, 2> kStationMembers = {{
    {{&FormControls::Panel3, "Panel3"},
     {&FormControls::Label1, "Label1"},
     {&FormControls::CheckBox1, "CheckBox1"},
     {&FormControls::GroupBox4, "GroupBox4"},
     {&FormControls::Panel7, "Panel7"},
     {&FormControls::Label5, "Label5"},
     {&FormControls::Panel8, "Panel8"},
     {&FormControls::Label6, "Label6"},
     {&FormControls::GroupBox1, "GroupBox1"},
     {&FormControls::Edit1, "Edit1"},
     {&FormControls::UpDown1, "UpDown1"},
     {&FormControls::TrackBar1, "TrackBar1"},
     {&FormControls::GroupBox3, "GroupBox3"},
     {&FormControls::Label106, "Label106"},
     {&FormControls::Edit2, "Edit2"},
     {&FormControls::UpDown2, "UpDown2"},
     {&FormControls::TrackBar2, "TrackBar2"},
     {&FormControls::GroupBox10, "GroupBox10"},
     {&FormControls::ProgressBar1, "ProgressBar1"},
     {&FormControls::Bevel3, "Bevel3"},
     {&FormControls::Label13, "Label13"},
     {&FormControls::Button3, "Button3"}},
    {{&FormControls::Panel4, "Panel4"},
     {&FormControls::Label2, "Label2"},
     {&FormControls::CheckBox2, "CheckBox2"},
     {&FormControls::GroupBox5, "GroupBox5"},
     {&FormControls::Panel9, "Panel9"},
     {&FormControls::Label7, "Label7"},
     {&FormControls::Panel10, "Panel10"},
     {&FormControls::Label8, "Label8"},
     {&FormControls::GroupBox6, "GroupBox6"},
     {&FormControls::Edit3, "Edit3"},
     {&FormControls::UpDown3, "UpDown3"},
     {&FormControls::TrackBar3, "TrackBar3"},
     {&FormControls::GroupBox7, "GroupBox7"},
     {&FormControls::Label107, "Label107"},
     {&FormControls::Edit4, "Edit4"},
     {&FormControls::UpDown4, "UpDown4"},
     {&FormControls::TrackBar4, "TrackBar4"},
     {&FormControls::GroupBox11, "GroupBox11"},
     {&FormControls::ProgressBar2, "ProgressBar2"},
     {&FormControls::Bevel2, "Bevel2"},
     {&FormControls::Label12, "Label12"},
     {&FormControls::Button4, "Button4"}},
}};

}  // namespace kabinvox::ui
