/*
 * Points XDG_CONFIG_HOME and the working directory into a temporary folder for the object's
 * lifetime, then puts both back.
 */
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

TempProfile::TempProfile()
    : oldConfigHome_(qgetenv("XDG_CONFIG_HOME")),
      hadConfigHome_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), oldCwd_(QDir::currentPath()) {
    QDir().mkpath(configHome());
    QDir().mkpath(workDir());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    QDir::setCurrent(workDir());
}

TempProfile::~TempProfile() {
    // Leaves the temporary folder before root_, destroyed after this body, removes it.
    QDir::setCurrent(oldCwd_);
    // qgetenv gives an empty value for an unset variable as well as for an empty one; the flag
    // tells them apart.
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void TempProfile::touchWorkFile(const QString& name) const {
    QFile file(workDir() + u'/' + name);
    file.open(QIODevice::WriteOnly);
}
