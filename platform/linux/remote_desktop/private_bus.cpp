#include "platform/linux/remote_desktop/private_bus.h"

#include <QTimer>

#include <cstring>
#include <type_traits>

namespace {

void AppendBasic(DBusMessageIter* iter, const DBusBasicArg& arg)
{
    if (const auto* text = std::get_if<std::string>(&arg)) {
        const char* value = text->c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
    } else if (const auto* path = std::get_if<DBusObjectPathArg>(&arg)) {
        const char* value = path->path.c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_OBJECT_PATH, &value);
    } else if (const auto* u = std::get_if<std::uint32_t>(&arg)) {
        const dbus_uint32_t value = *u;
        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &value);
    } else if (const auto* i = std::get_if<std::int32_t>(&arg)) {
        const dbus_int32_t value = *i;
        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
    } else if (const auto* d = std::get_if<double>(&arg)) {
        dbus_message_iter_append_basic(iter, DBUS_TYPE_DOUBLE, d);
    } else {
        const dbus_bool_t value = std::get<bool>(arg) ? TRUE : FALSE;
        dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &value);
    }
}

const char* SignatureOf(const DBusBasicArg& arg)
{
    static const char* const signatures[] = {DBUS_TYPE_STRING_AS_STRING, DBUS_TYPE_OBJECT_PATH_AS_STRING, DBUS_TYPE_UINT32_AS_STRING,
                                             DBUS_TYPE_INT32_AS_STRING, DBUS_TYPE_DOUBLE_AS_STRING, DBUS_TYPE_BOOLEAN_AS_STRING};
    return signatures[arg.index()];
}

void AppendDict(DBusMessageIter* iter, const DBusDictArg& dict)
{
    DBusMessageIter array;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &array);
    for (const auto& [key, value] : dict) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* name = key.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, SignatureOf(value), &variant);
        AppendBasic(&variant, value);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(iter, &array);
}

} // namespace

std::string TakeDBusError(DBusError& error)
{
    std::string text = error.message != nullptr && *error.message != '\0' ? error.message
                       : error.name != nullptr                             ? error.name
                                                                           : "no reply";
    dbus_error_free(&error);
    return text;
}

std::unique_ptr<PrivateBus> PrivateBus::Connect(std::string& error)
{
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    if (connection == nullptr) {
        error = TakeDBusError(failure);
        return nullptr;
    }
    // A lost bus is the program's to report, not a reason to end it.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return std::unique_ptr<PrivateBus>(new PrivateBus(connection));
}

PrivateBus::PrivateBus(DBusConnection* connection)
    : connection_(connection), notifier_([connection] {
          int fd = -1;
          dbus_connection_get_unix_fd(connection, &fd);
          return fd;
      }(),
                                         QSocketNotifier::Read)
{
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { Drain(); });
}

PrivateBus::~PrivateBus()
{
    notifier_.setEnabled(false);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::string PrivateBus::UniqueName() const
{
    const char* name = dbus_bus_get_unique_name(connection_);
    return name != nullptr ? name : "";
}

DBusMessagePtr PrivateBus::Call(const char* service, const std::string& path, const char* interface, const char* method,
                                const std::vector<DBusArg>& args, int timeoutMs, std::string& error)
{
    DBusMessagePtr call(dbus_message_new_method_call(service, path.c_str(), interface, method));
    if (call == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    DBusMessageIter iter;
    dbus_message_iter_init_append(call.get(), &iter);
    for (const DBusArg& arg : args) {
        if (const auto* dict = std::get_if<DBusDictArg>(&arg))
            AppendDict(&iter, *dict);
        else
            std::visit([&iter](const auto& value) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, DBusDictArg>)
                    AppendBasic(&iter, value);
            }, arg);
    }
    DBusError failure;
    dbus_error_init(&failure);
    DBusMessagePtr reply(dbus_connection_send_with_reply_and_block(connection_, call.get(), timeoutMs, &failure));
    // libdbus's own words for a missing reply list every cause it can think of.
    const bool unanswered = reply == nullptr && dbus_error_has_name(&failure, DBUS_ERROR_NO_REPLY);
    if (reply == nullptr)
        error = TakeDBusError(failure);
    if (unanswered)
        error = "no answer in " + std::to_string(timeoutMs) + " ms";
    // Signals read from the socket while waiting are queued, and the socket
    // notifier will not fire for them: they go on from the event loop.
    if (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS)
        QTimer::singleShot(0, &notifier_, [this] { Drain(); });
    return reply;
}

bool PrivateBus::AddMatch(const std::string& rule, std::string& error)
{
    DBusError failure;
    dbus_error_init(&failure);
    dbus_bus_add_match(connection_, rule.c_str(), &failure);
    if (!dbus_error_is_set(&failure))
        return true;
    error = TakeDBusError(failure);
    return false;
}

void PrivateBus::RemoveMatch(const std::string& rule)
{
    // Without an error to fill, libdbus does not wait for the bus's answer.
    dbus_bus_remove_match(connection_, rule.c_str(), nullptr);
}

void PrivateBus::Drain()
{
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        const DBusMessagePtr owned(message);
        if (handler_)
            handler_(message);
    }
}

bool ForEachDictEntry(DBusMessageIter* dict, const std::function<void(const char* key, DBusMessageIter* value)>& entry)
{
    if (dbus_message_iter_get_arg_type(dict) != DBUS_TYPE_ARRAY || dbus_message_iter_get_element_type(dict) != DBUS_TYPE_DICT_ENTRY)
        return false;
    DBusMessageIter entries;
    dbus_message_iter_recurse(dict, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter pair;
        dbus_message_iter_recurse(&entries, &pair);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&pair) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&pair, &key);
            dbus_message_iter_next(&pair);
            if (dbus_message_iter_get_arg_type(&pair) == DBUS_TYPE_VARIANT) {
                DBusMessageIter value;
                dbus_message_iter_recurse(&pair, &value);
                entry(key, &value);
            }
        }
        dbus_message_iter_next(&entries);
    }
    return true;
}

bool IsDBusSignal(DBusMessage* message, const char* interface, const char* member, const char* path)
{
    if (!dbus_message_is_signal(message, interface, member))
        return false;
    return path == nullptr || (dbus_message_get_path(message) != nullptr && std::strcmp(dbus_message_get_path(message), path) == 0);
}
