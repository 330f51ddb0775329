// The help viewer: one window that shows the help file at its list of topics or at a numbered topic.
#pragma once

class QWidget;

namespace toolkit {

// Opens (or brings forward) the viewer at the list of topics.
void showHelpTopics(QWidget *owner);
// Opens the viewer at a topic number of the help file: 3 the main window, 5 the sequential numbers dialog.
void showHelpTopic(QWidget *owner, int topic);
// Closes the viewer, if it is open.
void closeHelp();

// The topic the viewer shows: 0 the list of topics, -1 when no viewer is open or the file could not be read.
int currentHelpTopic();
// The viewer window while it exists, else null.
QWidget *helpViewer();

} // namespace toolkit
