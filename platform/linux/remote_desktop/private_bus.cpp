#include "platform/linux/remote_desktop/private_bus.h"

#include <QTimer>

#include <algorithm>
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

DBusMessagePtr MethodCall(const char* service, const std::string& path, const char* interface, const char* method,
                          const std::vector<DBusArg>& args)
{
    DBusMessagePtr call(dbus_message_new_method_call(service, path.c_str(), interface, method));
    if (call == nullptr)
        return nullptr;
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
    return call;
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

std::unique_ptr<PrivateBus> PrivateBus::Connect(std::string& error, const std::string& address)
{
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = address.empty() ? dbus_bus_get_private(DBUS_BUS_SESSION, &failure)
                                                 : dbus_connection_open_private(address.c_str(), &failure);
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
    const DBusMessagePtr call = MethodCall(service, path, interface, method, args);
    if (call == nullptr) {
        error = "out of memory";
        return nullptr;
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
    DrainSoon();
    return reply;
}

void PrivateBus::DrainSoon()
{
    // Messages read from the socket while waiting are queued, and the socket
    // notifier will not fire for them: they go on from the event loop.
    if (!held_.empty() || dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS)
        QTimer::singleShot(0, &notifier_, [this] { Drain(); });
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

bool PrivateBus::HasOwner(const char* name)
{
    std::string error;
    const DBusMessagePtr reply =
        Call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner", {std::string(name)}, DBusReplyMilliseconds, error);
    dbus_bool_t owned = FALSE;
    return reply != nullptr && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) && owned;
}

void PrivateBus::Drain()
{
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage* message = dbus_connection_pop_message(connection_))
        Route(DBusMessagePtr(message));
    // A handler may replace the way, and this connection with it.
    while (!held_.empty()) {
        const Held held = std::move(held_.front());
        held_.pop_front();
        if (held.onError) {
            if (held.sender.expired())
                continue;
            DBusError error;
            dbus_error_init(&error);
            dbus_set_error_from_message(&error, held.message.get());
            const std::string name = error.name != nullptr ? error.name : "";
            held.onError(name, TakeDBusError(error));
        } else if (handler_) {
            handler_(held.message.get());
        }
    }
}

void PrivateBus::Route(DBusMessagePtr message)
{
    const int type = dbus_message_get_type(message.get());
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        DBusSender::OnError onError;
        if (sender_ != nullptr && sender_->Answered(message.get(), onError) && onError)
            held_.push_back({std::move(message), std::move(onError), sender_->alive_});
        return;
    }
    held_.push_back({std::move(message), nullptr, {}});
}

void PrivateBus::ReadUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0 || !dbus_connection_read_write(connection_, static_cast<int>(left)))
            break;
        TakeQueued();
    }
    DrainSoon();
}

void PrivateBus::TakeQueued()
{
    while (DBusMessage* message = dbus_connection_pop_message(connection_))
        Route(DBusMessagePtr(message));
    DrainSoon();
}

DBusSender::DBusSender(PrivateBus& bus) : bus_(bus)
{
    bus_.sender_ = this;
    clock_.start();
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] { TimeUp(); });
}

DBusSender::~DBusSender()
{
    if (bus_.sender_ == this)
        bus_.sender_ = nullptr;
}

void DBusSender::Send(const char* service, const std::string& path, const char* interface, const char* method,
                      const std::vector<DBusArg>& args, OnError onError)
{
    // Waiting reads the socket on this thread: no timer of the window's
    // fires meanwhile, so the events keep their order.
    while (unanswered_.size() >= MaxUnansweredDBusCalls) {
        const dbus_uint32_t oldest = unanswered_.front().serial;
        const auto gone = [this, oldest] { return unanswered_.empty() || unanswered_.front().serial != oldest; };
        bus_.ReadUntil(gone, static_cast<int>(std::max<qint64>(0, unanswered_.front().sentMs + DBusReplyMilliseconds - clock_.elapsed())));
        if (gone())
            continue;
        // No reply comes over a lost connection.
        if (!dbus_connection_get_is_connected(bus_.connection_))
            while (!unanswered_.empty()) {
                InFlight call = std::move(unanswered_.front());
                unanswered_.pop_front();
                call.onError(DBUS_ERROR_DISCONNECTED, "the connection to the session bus was lost");
            }
        TimeUp();
    }
    DBusMessagePtr call = MethodCall(service, path, interface, method, args);
    dbus_uint32_t serial = 0;
    if (call == nullptr || !dbus_connection_send(bus_.connection_, call.get(), &serial)) {
        onError(DBUS_ERROR_NO_MEMORY, "out of memory");
        return;
    }
    dbus_connection_flush(bus_.connection_);
    // Flushing may have read replies: they are taken now, rather than by a
    // wake-up of the event loop for each.
    bus_.TakeQueued();
    unanswered_.push_back({serial, clock_.elapsed(), std::move(onError)});
    if (!deadline_.isActive())
        deadline_.start(DBusReplyMilliseconds);
}

bool DBusSender::Answered(DBusMessage* reply, OnError& onError)
{
    const dbus_uint32_t serial = dbus_message_get_reply_serial(reply);
    const auto it = std::find_if(unanswered_.begin(), unanswered_.end(), [serial](const InFlight& call) { return call.serial == serial; });
    if (it == unanswered_.end())
        return false;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR)
        onError = std::move(it->onError);
    unanswered_.erase(it);
    return true;
}

void DBusSender::TimeUp()
{
    const qint64 now = clock_.elapsed();
    while (!unanswered_.empty() && now - unanswered_.front().sentMs >= DBusReplyMilliseconds) {
        InFlight call = std::move(unanswered_.front());
        unanswered_.pop_front();
        call.onError(DBUS_ERROR_NO_REPLY, "no answer in " + std::to_string(DBusReplyMilliseconds) + " ms");
    }
    if (!unanswered_.empty())
        deadline_.start(static_cast<int>(unanswered_.front().sentMs + DBusReplyMilliseconds - now));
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

bool ReadDBusSize(DBusMessageIter* value, ScreenSize& size)
{
    if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_STRUCT)
        return false;
    DBusMessageIter pair;
    dbus_message_iter_recurse(value, &pair);
    dbus_int32_t width = 0;
    dbus_int32_t height = 0;
    if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_INT32)
        return false;
    dbus_message_iter_get_basic(&pair, &width);
    if (!dbus_message_iter_next(&pair) || dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_INT32)
        return false;
    dbus_message_iter_get_basic(&pair, &height);
    if (width <= 0 || height <= 0)
        return false;
    size = {width, height};
    return true;
}

std::string DBusSignalRule(const char* interface, const char* member, const std::string& path)
{
    return std::string("type='signal',interface='") + interface + "',member='" + member + "',path='" + path + "'";
}

namespace {
constexpr const char* DisplayConfigInterface = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
} // namespace

std::string MonitorsChangedRule()
{
    return DBusSignalRule(DisplayConfigInterface, "MonitorsChanged", DisplayConfigPath);
}

bool IsMonitorsChanged(DBusMessage* message)
{
    return IsDBusSignal(message, DisplayConfigInterface, "MonitorsChanged", DisplayConfigPath);
}
