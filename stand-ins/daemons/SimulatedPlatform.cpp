/*
 * Answers D-Bus method calls for a tree of simulated power, display and module objects, and lets a
 * control object at /simulation steer them. The constructor parses the interface descriptions
 * first, then creates the objects, whose initial values are checked against those descriptions. A
 * method call enters at handleMessage; dispatch validates it against the description and passes it
 * to the properties, platform or control handler, whose reply handleMessage sends. The handlers
 * share the object table, the set of failing paths and the call log, so a control call changes
 * what later platform calls return and can read back what clients did.
 */
#include "SimulatedPlatform.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTimer>

namespace {

const QString introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString sourceInterface = QStringLiteral("com.vexo.Tessary.PowerSource");
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString simulationPath = QStringLiteral("/simulation");
const QString managerPath = QStringLiteral("/powerManager");
const QString batteryPath = QStringLiteral("/powerManager/battery");
const QString linePowerPath = QStringLiteral("/powerManager/linePower");
// Must equal the path the constructor builds from managerPath and "suspend", because emitSignal
// looks up the signal's interface under this key.
const QString suspendPath = QStringLiteral("/powerManager/suspend");

// Gives the D-Bus type string of a value, such as "i" for an int or "d" for a double. A type
// unknown to the D-Bus type system gives an empty string, which checkValue then reports as a
// mismatch with the declared type.
QString signatureOf(const QVariant& value)
{
    // A QDBusArgument is still marshalled and has no fixed signature of its own as a C++ type, so
    // the signature is taken from the data it holds.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    const char* signature = QDBusMetaType::typeToSignature(value.userType());
    return signature ? QString::fromLatin1(signature) : QString();
}

// Turns one argument into text for the call log. Variants are opened recursively; a type that
// QVariant cannot convert to a string ends up as empty text.
QString format(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>())
        return format(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Prints a byte as a decimal number, so that 65 is logged as 65 and not as a letter.
    if (type == QMetaType::UChar)
        return QString::number(value.value<uchar>());
    // Uses the shortest digits that still read back as the same double: 0.8 is logged as 0.8,
    // without rounding noise.
    if (type == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

// Takes off one variant layer, so that the value inside a "v" argument can be compared with the
// declared property type and stored plain. Other values pass through unchanged.
QVariant unwrap(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

SimulatedPlatform::SimulatedPlatform(QObject* parent)
    : QDBusVirtualObject(parent)
{
    // Has to come before the addObject calls, since these look up each property in the parsed
    // nodes. Failures here and there do not stop construction; they are collected in m_loadError.
    for (const char* name : {"PowerManager", "DisplayManager", "ModuleManager", "Simulation"})
        loadDocument(QStringLiteral(":/daemons/com.vexo.Tessary.%1.xml").arg(QLatin1String(name)));

    addObject(managerPath, QStringLiteral("com.vexo.Tessary.PowerManager"), {});
    // The C++ type of each literal matters because the signature is compared exactly: 44.0 is
    // stored as "d", while 44 would be "i" and fail against a property declared as a double.
    addObject(batteryPath, sourceInterface,
              {{"type", 2},
               {"present", true},
               {"state", 4},
               {"vendor", QStringLiteral("Vexo")},
               {"model", QStringLiteral("VX-LI-2S")},
               {"serial", QStringLiteral("B-000417")},
               {"manufactureDate", QStringLiteral("2021-03-15")},
               {"errorMessage", QString()},
               {"fullEnergy", 41.5},
               {"remainingEnergy", 30.25},
               {"fullDesignEnergy", 44.0},
               {"remainingChargeAlarm", 10.0},
               {"remainingTimeAlarm", 15},
               {"voltage", 7.4},
               {"timeToEmpty", 185},
               {"timeToFull", 0},
               {"remainingCharge", 72.5},
               {"rechargeable", true},
               {"charging", false}});
    addObject(linePowerPath, sourceInterface, {{"type", 1}, {"present", false}});
    for (const char* action : {"suspend", "shutdown", "restart"})
        addObject(managerPath + QLatin1Char('/') + QLatin1String(action),
                  QStringLiteral("com.vexo.Tessary.PowerAction"), {});
    addObject(QStringLiteral("/displayManager"), QStringLiteral("com.vexo.Tessary.DisplayManager"),
              {{"brightness", 0.8},
               {"enabled", false},
               {"width", 480},
               {"height", 272},
               {"physicalWidth", 95.0},
               {"physicalHeight", 53.9},
               {"diagonalSize", 4.3}});
    addObject(QStringLiteral("/moduleManager"), QStringLiteral("com.vexo.Tessary.ModuleManager"), {});
    addObject(simulationPath, QStringLiteral("com.vexo.Tessary.Simulation"), {});
    // Holds the paths that the "sources" call returns, in this order. It is separate from
    // m_objects: an object can exist without being listed as a source.
    m_sources = QStringList{batteryPath, linePowerPath};
}

void SimulatedPlatform::loadDocument(const QString& resource)
{
    QFile file(resource);
    QDomDocument document;
    QString error;
    int line = 0;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file, &error, &line)) {
        m_loadError += QStringLiteral("cannot read %1: %2 (line %3)\n").arg(resource, error).arg(line);
        return;
    }
    // The elements kept in m_nodes are handles into this tree, so the document is stored along
    // with them.
    m_documents.append(document);
    addNodes(document.documentElement(), QString());
}

// Walks the nested node elements and files each under its full path. Starting from an empty path,
// a node "a" containing "b" gives /a and /a/b; the root element itself gets no entry. A path met
// again replaces the earlier element.
void SimulatedPlatform::addNodes(const QDomElement& node, const QString& path)
{
    for (QDomElement child = node.firstChildElement(QStringLiteral("node")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("node"))) {
        const QString childPath = path + QLatin1Char('/') + child.attribute(QStringLiteral("name"));
        m_nodes.insert(childPath, child);
        addNodes(child, childPath);
    }
}

void SimulatedPlatform::addObject(const QString& path, const QString& interface,
                                  const QVariantMap& properties)
{
    // Inserted before the check because checkValue may need the object's interface to find its
    // description. A value that fails the check is reported but stays in the object.
    m_objects.insert(path, Object{interface, properties});
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const QString problem = checkValue(path, it.key(), it.value(), false);
        if (!problem.isEmpty())
            m_loadError += problem + QLatin1Char('\n');
    }
}

// Returns the first interface element of the path's node, which is the one that calls and
// properties are checked against. For an unknown path it returns a null element, which callers can
// go on searching without a special case.
QDomElement SimulatedPlatform::interfaceElement(const QString& path) const
{
    // Power sources announced at run time are described like line power.
    QDomElement node = m_nodes.value(path);
    if (node.isNull() && m_objects.value(path).interface == sourceInterface)
        node = m_nodes.value(linePowerPath);
    return node.firstChildElement(QStringLiteral("interface"));
}

// Finds a method or property, chosen by the tag, by its exact name in the object's interface. A
// null element means that it is not declared.
QDomElement SimulatedPlatform::memberElement(const QString& path, const QString& tag,
                                             const QString& name) const
{
    for (QDomElement member = interfaceElement(path).firstChildElement(tag); !member.isNull();
         member = member.nextSiblingElement(tag)) {
        if (member.attribute(QStringLiteral("name")) == name)
            return member;
    }
    return QDomElement();
}

// Joins the types of the input arguments into one signature. An argument without a direction
// counts as input, as D-Bus introspection defines for methods: inputs s, s and v plus an output i
// give "ssv".
QString SimulatedPlatform::inSignature(const QDomElement& method) const
{
    QString signature;
    for (QDomElement arg = method.firstChildElement(QStringLiteral("arg")); !arg.isNull();
         arg = arg.nextSiblingElement(QStringLiteral("arg"))) {
        if (arg.attribute(QStringLiteral("direction"), QStringLiteral("in")) == QLatin1String("in"))
            signature += arg.attribute(QStringLiteral("type"));
    }
    return signature;
}

// Returns an empty string if the value fits the declared property, otherwise the text for the
// error. With write set, the property must also be declared "readwrite"; initial values and the
// control object's setValue pass false and so may fill read-only properties.
QString SimulatedPlatform::checkValue(const QString& path, const QString& name,
                                      const QVariant& value, bool write) const
{
    const QDomElement property = memberElement(path, QStringLiteral("property"), name);
    if (property.isNull())
        return QStringLiteral("%1 has no property %2").arg(path, name);
    if (write && property.attribute(QStringLiteral("access")) != QLatin1String("readwrite"))
        return QStringLiteral("property %1 of %2 is read-only").arg(name, path);
    const QString expected = property.attribute(QStringLiteral("type"));
    const QString actual = signatureOf(value);
    // Nothing is converted: an int 1 offered for a property of type "d" is refused, although the
    // number would fit.
    if (expected != actual)
        return QStringLiteral("property %1 of %2 is %3, not %4").arg(name, path, expected, actual);
    return QString();
}

// Returns just the interface elements of the path, without an enclosing node or the child nodes.
// An unknown path yields an empty text.
QString SimulatedPlatform::introspect(const QString& path) const
{
    QDomDocument document;
    const QDomElement node = m_nodes.value(path);
    for (QDomElement interface = node.firstChildElement(QStringLiteral("interface"));
         !interface.isNull(); interface = interface.nextSiblingElement(QStringLiteral("interface")))
        document.appendChild(document.importNode(interface, true));
    return document.toString();
}

bool SimulatedPlatform::handleMessage(const QDBusMessage& message,
                                      const QDBusConnection& connection)
{
    // Returning false tells Qt that the message was not handled. Every method call returns true,
    // because dispatch produces a reply or an error for each.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QDBusMessage reply = dispatch(message, connection);
    // The call has taken effect by now even if the caller wants no reply; then only the reply is
    // dropped, while an error is still sent.
    if (!message.isReplyRequired() && reply.type() != QDBusMessage::ErrorMessage)
        return true;
    connection.send(reply);
    return true;
}

QDBusMessage SimulatedPlatform::dispatch(const QDBusMessage& message,
                                         const QDBusConnection& connection)
{
    const QString path = message.path();
    // Comes before the object check, so that described paths without an object can be browsed too.
    // An unknown path gives an empty node element.
    if (message.interface() == introspectable && message.member() == QLatin1String("Introspect")) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("node"));
        document.appendChild(root);
        const QDomElement node = m_nodes.value(path);
        for (QDomElement child = node.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("interface")) {
                root.appendChild(document.importNode(child, true));
            } else {
                // Children are listed by name only; a client introspects the child path to learn
                // more.
                QDomElement empty = document.createElement(QStringLiteral("node"));
                empty.setAttribute(QStringLiteral("name"), child.attribute(QStringLiteral("name")));
                root.appendChild(empty);
            }
        }
        return message.createReply(document.toString());
    }
    // From here on the path is known to exist, so the handlers can use m_objects[path] for it
    // without creating an entry by accident.
    if (!m_objects.contains(path)) {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                        QStringLiteral("no object at %1").arg(path));
    }
    if (message.interface() == propertiesInterface)
        return handleProperties(message);
    // D-Bus allows a call to leave out the interface; an empty one is accepted and the method is
    // looked up by name alone.
    if (!message.interface().isEmpty() && message.interface() != m_objects.value(path).interface) {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                        QStringLiteral("%1 has no interface %2")
                                            .arg(path, message.interface()));
    }

    const QDomElement method = memberElement(path, QStringLiteral("method"), message.member());
    if (method.isNull()) {
        return message.createErrorReply(unknownMethod, QStringLiteral("%1 has no method %2")
                                                           .arg(path, message.member()));
    }
    const QString expected = inSignature(method);
    // The handlers index their arguments without checking the count and rely on this comparison. A
    // new method must therefore be described with the arguments its handler reads.
    if (message.signature() != expected) {
        return message.createErrorReply(invalidArgs,
                                        QStringLiteral("%1 takes (%2), not (%3)")
                                            .arg(message.member(), expected, message.signature()));
    }
    // Branches off before the recording and the failure check, so steering the simulation leaves
    // no trace in the call log and setFailing cannot block its methods.
    if (path == simulationPath)
        return handleControlCall(message, connection);

    // Recorded before the failure check, so the log also shows calls that are answered with a
    // simulated failure.
    record(message, message.member(), message.arguments(), message.signature());
    if (m_failing.contains(path)) {
        return message.createErrorReply(QStringLiteral("com.vexo.Tessary.Error.Failed"),
                                        QStringLiteral("simulated failure of %1").arg(path));
    }
    return handlePlatformCall(message);
}

QDBusMessage SimulatedPlatform::handleProperties(const QDBusMessage& message)
{
    const QString path = message.path();
    const QList<QVariant> arguments = message.arguments();
    Object& object = m_objects[path];
    const QString member = message.member();
    // Reads are neither recorded nor affected by setFailing. A property that is declared but has
    // no value yet, such as the voltage of the line power, is an error here.
    if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        const QString name = arguments.at(1).toString();
        if (arguments.at(0).toString() != object.interface || !object.properties.contains(name)) {
            return message.createErrorReply(invalidArgs,
                                            QStringLiteral("%1 has no property %2").arg(path, name));
        }
        return message.createReply(QVariant::fromValue(QDBusVariant(object.properties.value(name))));
    }
    if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        QVariantMap all;
        if (arguments.at(0).toString() == object.interface)
            all = object.properties;
        return message.createReply(QVariant::fromValue(all));
    }
    if (member == QLatin1String("Set") && message.signature() == QLatin1String("ssv")) {
        const QString name = arguments.at(1).toString();
        const QVariant value = unwrap(arguments.at(2));
        // Logged before validation, so refused writes appear too. Writing 0.5 gives the entry
        // "/displayManager Set brightness(d) 0.5".
        record(message, QStringLiteral("Set ") + name, {value}, signatureOf(value));
        QString problem = arguments.at(0).toString() != object.interface
                              ? QStringLiteral("%1 has no interface %2").arg(path, arguments.at(0).toString())
                              : checkValue(path, name, value, true);
        // The negated form also refuses NaN, for which both comparisons are false. The bounds 0
        // and 1 themselves are accepted.
        if (problem.isEmpty() && name == QLatin1String("brightness")
            && !(value.toDouble() >= 0.0 && value.toDouble() <= 1.0))
            problem = QStringLiteral("brightness %1 is outside 0 to 1").arg(format(value));
        if (!problem.isEmpty())
            return message.createErrorReply(invalidArgs, problem);
        // Checked after validation: a bad value gets InvalidArgs even on a failing object, and a
        // valid one leaves the property unchanged.
        if (m_failing.contains(path)) {
            return message.createErrorReply(QStringLiteral("com.vexo.Tessary.Error.Failed"),
                                            QStringLiteral("simulated failure of %1").arg(path));
        }
        object.properties.insert(name, value);
        return message.createReply();
    }
    return message.createErrorReply(unknownMethod, QStringLiteral("no such properties call"));
}

QDBusMessage SimulatedPlatform::handlePlatformCall(const QDBusMessage& message)
{
    const QString path = message.path();
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    // Missing arguments become 0, so both numbers can be read up front for methods that take fewer
    // or none.
    const int address = arguments.isEmpty() ? 0 : arguments.at(0).toInt();
    const int value = arguments.size() > 1 ? arguments.at(1).toInt() : 0;

    if (path == QLatin1String("/moduleManager")) {
        // An address that was never written reads as 0. The cast to uchar makes the reply a D-Bus
        // byte instead of an int.
        if (member == QLatin1String("read"))
            return message.createReply(QVariant::fromValue(uchar(m_controlBytes.value(address))));
        // Keeps the low eight bits: writing 0x1ff stores 0xff. Toggling flips the bits set in the
        // value, so 0x0f toggled with 0x3c becomes 0x33.
        if (member == QLatin1String("write"))
            m_controlBytes.insert(address, value & 0xff);
        else if (member == QLatin1String("toggle"))
            m_controlBytes.insert(address, (m_controlBytes.value(address) ^ value) & 0xff);
        else if (member == QLatin1String("enabledPowerRails"))
            return message.createReply(m_powerRails);
        return message.createReply();
    }
    if (path == managerPath && member == QLatin1String("sources")) {
        // Converted to QDBusObjectPath so that the reply is an array of object paths and not of
        // strings.
        QList<QDBusObjectPath> paths;
        for (const QString& source : qAsConst(m_sources))
            paths.append(QDBusObjectPath(source));
        return message.createReply(QVariant::fromValue(paths));
    }
    // Each call gets the next number, so no two clients share a cookie; the inhibition itself is
    // not tracked.
    if (member == QLatin1String("inhibit"))
        return message.createReply(m_nextCookie++);
    if (member == QLatin1String("pixelFormat"))
        return message.createReply(int(QImage::Format_RGB16));
    // Stores the alarm directly, without the access check of a property Set, so a later Get
    // returns the new limit. Methods not named in this function have no effect beyond the log
    // entry and get an empty reply.
    if (member == QLatin1String("setRemainingChargeAlarm"))
        m_objects[path].properties.insert(QStringLiteral("remainingChargeAlarm"), arguments.at(0));
    else if (member == QLatin1String("setRemainingTimeAlarm"))
        m_objects[path].properties.insert(QStringLiteral("remainingTimeAlarm"), arguments.at(0));
    return message.createReply();
}

// Carries out the calls that steer the simulation. Signals go out on the connection the control
// call came from, and before its reply, since handleMessage sends that after this returns.
QDBusMessage SimulatedPlatform::handleControlCall(const QDBusMessage& message,
                                                  const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (member == QLatin1String("calls"))
        return message.createReply(m_calls);
    if (member == QLatin1String("clearCalls")) {
        m_calls.clear();
    } else if (member == QLatin1String("setValue")) {
        const QString path = arguments.at(0).toString();
        const QString name = arguments.at(1).toString();
        const QVariant value = unwrap(arguments.at(2));
        // Passes false for write, so read-only properties can be set as well. The brightness range
        // is not applied, and clients get no signal about the change.
        const QString problem = m_objects.contains(path) ? checkValue(path, name, value, false)
                                                         : QStringLiteral("no object at %1").arg(path);
        if (!problem.isEmpty())
            return message.createErrorReply(invalidArgs, problem);
        m_objects[path].properties.insert(name, value);
    } else if (member == QLatin1String("setFailing")) {
        // The path is not checked, so a failure can be set up before a power source is added
        // there. It affects platform method calls and property writes until it is removed.
        if (arguments.at(1).toBool())
            m_failing.insert(arguments.at(0).toString());
        else
            m_failing.remove(arguments.at(0).toString());
    } else if (member == QLatin1String("setPowerRails")) {
        m_powerRails = arguments.at(0).toInt();
    } else if (member == QLatin1String("requestSuspend")) {
        emitSignal(connection, suspendPath, QStringLiteral("requested"));
    } else if (member == QLatin1String("failSuspend")) {
        emitSignal(connection, suspendPath, QStringLiteral("requestFailed"));
    } else if (member == QLatin1String("resume")) {
        emitSignal(connection, managerPath, QStringLiteral("resuming"));
    } else if (member == QLatin1String("changeBatteryState")) {
        // Any number is passed on: the clients must cope with values outside 0 to 5.
        m_objects[batteryPath].properties.insert(QStringLiteral("state"), arguments.at(0));
        emitSignal(connection, batteryPath, QStringLiteral("stateChanged"), {arguments.at(0)});
    } else if (member == QLatin1String("changeBatteryPresent")) {
        // The property is stored before the signal is sent, so a client that reads it back on the
        // signal sees the new state.
        m_objects[batteryPath].properties.insert(QStringLiteral("present"), arguments.at(0));
        emitSignal(connection, batteryPath, QStringLiteral("presentChanged"), {arguments.at(0)});
    } else if (member == QLatin1String("changeLinePowerPresent")) {
        m_objects[linePowerPath].properties.insert(QStringLiteral("present"), arguments.at(0));
        emitSignal(connection, linePowerPath, QStringLiteral("presentChanged"), {arguments.at(0)});
    } else if (member == QLatin1String("addPowerSource")) {
        const QString path = arguments.at(0).value<QDBusObjectPath>().path();
        // An object that already exists keeps its properties, and the given type is then ignored.
        // This happens when a source is removed and added again; the signal is sent in either
        // case.
        if (!m_objects.contains(path))
            m_objects.insert(path, Object{sourceInterface, {{"type", arguments.at(1)}, {"present", true}}});
        if (!m_sources.contains(path))
            m_sources.append(path);
        emitSignal(connection, managerPath, QStringLiteral("powerSourceAdded"),
                   {QVariant::fromValue(QDBusObjectPath(path))});
    } else if (member == QLatin1String("removePowerSource")) {
        const QString path = arguments.at(0).value<QDBusObjectPath>().path();
        // Takes the path off the list only. The object stays in m_objects and goes on answering
        // calls.
        m_sources.removeAll(path);
        emitSignal(connection, managerPath, QStringLiteral("powerSourceRemoved"),
                   {QVariant::fromValue(QDBusObjectPath(path))});
    } else if (member == QLatin1String("quit")) {
        // Quits from the event loop instead of at once, so this call can return and handleMessage
        // can send the reply first.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return message.createReply();
}

// Appends one line to the log that "calls" returns: path, member, signature in brackets, then the
// arguments separated by spaces.
void SimulatedPlatform::record(const QDBusMessage& message, const QString& member,
                               const QList<QVariant>& arguments, const QString& signature)
{
    QString entry = message.path() + QLatin1Char(' ') + member + QLatin1Char('(') + signature
                    + QLatin1Char(')');
    for (const QVariant& argument : arguments)
        entry += QLatin1Char(' ') + format(argument);
    m_calls.append(entry);
}

void SimulatedPlatform::emitSignal(const QDBusConnection& connection, const QString& path,
                                   const QString& name, const QList<QVariant>& arguments)
{
    // The interface comes from the object at the path, so the path must be in m_objects; otherwise
    // the signal would have an empty interface name.
    QDBusMessage signal = QDBusMessage::createSignal(path, m_objects.value(path).interface, name);
    signal.setArguments(arguments);
    connection.send(signal);
}
