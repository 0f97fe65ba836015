#include "platform/gtk/dialogs.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/idle_task.h"
#include "platform/gtk/monitors.h"

#include <algorithm>
#include <utility>

namespace kestrova::platform {

namespace {

// Answers on a later turn of the loop, so that `done` never runs inside the call that asked.
template<typename Done, typename Answer> void answer_later(Done done, Answer answer)
{
    run_when_idle([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

GtkMessageType message_type_for(MessageBoxKind kind)
{
    switch (kind) {
    case MessageBoxKind::Info:
        return GTK_MESSAGE_INFO;
    case MessageBoxKind::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageBoxKind::Error:
        return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type_for(MessageBoxButtons buttons)
{
    switch (buttons) {
    case MessageBoxButtons::Ok:
        return GTK_BUTTONS_OK;
    case MessageBoxButtons::OkCancel:
        return GTK_BUTTONS_OK_CANCEL;
    case MessageBoxButtons::YesNo:
        return GTK_BUTTONS_YES_NO;
    }
    return GTK_BUTTONS_OK;
}

// Without a screen to measure, a text this tall scrolls.
constexpr int FALLBACK_MESSAGE_HEIGHT = 400;

// Lays out the box's text at one width, breaking words longer than a line, and lets it scroll once it
// is taller than half the screen: the box fits on the screen with its buttons in reach. A wrapped
// label is otherwise also measured at its narrowest, one character a line, which costs seconds.
void fit_message(GtkMessageDialog* dialog, GtkWindow* parent)
{
    GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // The first child is the box's own label of the message.
    GtkWidget* widget = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    if (!GTK_IS_LABEL(widget))
        return;
    auto* label = GTK_LABEL(widget);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    int const line = gtk_label_get_max_width_chars(label);
    if (line <= 0 || g_utf8_strlen(gtk_label_get_text(label), -1) <= line)
        return;
    gtk_label_set_width_chars(label, line);

    int height = FALLBACK_MESSAGE_HEIGHT;
    if (auto work_area = work_area_for(gtk_widget_get_window(GTK_WIDGET(parent))))
        height = std::max(work_area->height / 2, 1);
    int width = 0;
    int natural_height = 0;
    gtk_widget_get_preferred_width(widget, nullptr, &width);
    gtk_widget_get_preferred_height_for_width(widget, width, nullptr, &natural_height);
    if (natural_height <= height)
        return;
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), height);
    g_object_ref(widget);
    gtk_container_remove(GTK_CONTAINER(area), widget);
    gtk_container_add(GTK_CONTAINER(scrolled), widget);
    g_object_unref(widget);
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled)); GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    gtk_box_reorder_child(GTK_BOX(area), scrolled, 0);
    gtk_widget_show_all(scrolled);
}

// The first widget to take the focus is the text's scrolled window, if it has one; the box's first
// button takes it instead, as in a box without one, so that Return and Escape answer it at once.
void focus_first_button(GtkWindow* dialog)
{
    if (GtkWidget* focus = gtk_window_get_focus(dialog); focus && GTK_IS_SCROLLED_WINDOW(focus))
        g_signal_emit_by_name(dialog, "move-focus", GTK_DIR_TAB_FORWARD);
}

// One open message box. It lives until the box is destroyed, whether by its answer or by its parent.
class MessageBox {
public:
    MessageBox(GtkWindow* parent, MessageBoxOptions const& options, MessageBoxDone done)
        : m_done(std::move(done))
    {
        // "%s", so that the text is never read as a format or as markup.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
            message_type_for(options.kind), buttons_type_for(options.buttons), "%s", options.message.c_str());
        fit_message(GTK_MESSAGE_DIALOG(dialog), parent);
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        // GTK names a message box by its kind ("Information") for assistive tools; they get the title
        // the user sees instead.
        atk_object_set_name(gtk_widget_get_accessible(dialog), options.title.c_str());
        gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
        g_signal_connect_data(
            dialog, "destroy", G_CALLBACK(on_destroy), this,
            [](gpointer self, GClosure*) { delete static_cast<MessageBox*>(self); },
            static_cast<GConnectFlags>(0));
        gtk_widget_show(dialog);
        focus_first_button(GTK_WINDOW(dialog));
    }

private:
    void finish(bool accepted)
    {
        if (auto done = std::exchange(m_done, nullptr))
            done(accepted);
    }

    static void on_response(GtkDialog* dialog, gint response, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            static_cast<MessageBox*>(self)->finish(
                response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
        });
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }

    // Without an answer the box went with its parent, which may still be on its way out: the answer
    // waits until that is over.
    static void on_destroy(GtkWidget*, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            if (auto done = std::exchange(static_cast<MessageBox*>(self)->m_done, nullptr))
                answer_later(std::move(done), false);
        });
    }

    MessageBoxDone m_done;
};

void add_filters(GtkFileChooser* chooser, std::vector<FileFilter> const& filters)
{
    for (auto const& filter : filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (auto const& extension : filter.extensions)
            gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
        // The chooser takes the floating reference.
        gtk_file_chooser_add_filter(chooser, file_filter);
    }
}

void set_default_path(GtkFileChooser* chooser, FileChooserOptions const& options)
{
    if (!options.default_path || options.default_path->empty())
        return;
    auto const& path = *options.default_path;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    if (options.mode == FileChooserMode::Open) {
        // A file to open starts the chooser in its folder with the file selected.
        gtk_file_chooser_set_filename(chooser, path.c_str());
        return;
    }
    // For saving, a bare name is suggested in the chooser's own folder; a path also picks the folder.
    if (path.has_parent_path())
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    if (path.has_filename())
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

std::vector<std::filesystem::path> picked_paths(GtkFileChooser* chooser)
{
    std::vector<std::filesystem::path> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item; item = item->next) {
        auto file = GObjectPtr<GFile>::adopt(G_FILE(item->data));
        if (char* path = g_file_get_path(file.get())) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_slist_free(files);
    return paths;
}

// One open file chooser, alive until it is answered.
class FileChooser {
public:
    FileChooser(GtkWindow* parent, FileChooserOptions const& options, FileChooserDone done)
        : m_done(std::move(done))
    {
        bool save = options.mode == FileChooserMode::Save;
        GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
            : options.directory            ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
        m_chooser = GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr));
        auto* chooser = GTK_FILE_CHOOSER(m_chooser.get());
        gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
        add_filters(chooser, options.filters);
        set_default_path(chooser, options);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_chooser.get()), FALSE);
        g_signal_connect(m_chooser.get(), "response", G_CALLBACK(on_response), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_chooser.get()));
    }

    ~FileChooser() { g_signal_handlers_disconnect_by_data(m_chooser.get(), this); }

private:
    static void on_response(GtkNativeDialog* dialog, gint response, gpointer self)
    {
        auto* chooser = static_cast<FileChooser*>(self);
        guarded(CallbackKind::Program, [&] {
            std::vector<std::filesystem::path> picked;
            if (response == GTK_RESPONSE_ACCEPT)
                picked = picked_paths(GTK_FILE_CHOOSER(dialog));
            auto done = std::move(chooser->m_done);
            delete chooser;
            done(std::move(picked));
        });
    }

    FileChooserDone m_done;
    GObjectPtr<GtkFileChooserNative> m_chooser;
};

} // namespace

void show_message_box(GtkWindow* parent, MessageBoxOptions const& options, MessageBoxDone done)
{
    if (!parent) {
        answer_later(std::move(done), false);
        return;
    }
    // Owns itself until its box is destroyed.
    new MessageBox(parent, options, std::move(done));
}

void show_file_chooser(GtkWindow* parent, FileChooserOptions const& options, FileChooserDone done)
{
    if (!parent) {
        answer_later(std::move(done), std::vector<std::filesystem::path>());
        return;
    }
    // Owns itself until it is answered.
    new FileChooser(parent, options, std::move(done));
}

} // namespace kestrova::platform
