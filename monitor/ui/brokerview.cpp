/*
 * Puts the broker's state text into the main window's status bar and opens the MQTT settings from
 * a menu item.
 */
#include "monitor/ui/brokerview.h"

#include "monitor/app/controller.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/mqttform.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>

BrokerView::BrokerView(TMainForm& form, RingWatchController& controller)
    : QObject(&form), form_(form), controller_(controller) {
    // Starts with the present text, since the signal connected below brings only later changes.
    StateLabel = new QLabel(controller.Broker().StateText());
    form.StatusBar1->addPermanentWidget(StateLabel);
    connect(&controller.Broker(), &CallBroker::stateTextChanged, StateLabel, &QLabel::setText);
    connect(form.N11, &QAction::triggered, this, &BrokerView::MqttClick);
}

void BrokerView::MqttClick() {
    TMqttForm mqttForm(controller_, form_.dialogs, &form_);
    form_.dialogs.showModal(&mqttForm);
}
