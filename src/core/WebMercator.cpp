/*
 * Projects longitudes and latitudes to Web Mercator in place through PROJ. Each conversion takes
 * its thread's context, points it at the program's folder, builds a transformation and runs both
 * arrays through it. Errors that PROJ logs on the way are kept in the context, and a failing step
 * throws ProjError with the last of them, or else with the text for the error number.
 */
#include "WebMercator.h"

#include <QCoreApplication>
#include <QFile>

#include <proj.h>

#include <memory>

namespace lumora {

QString projSearchFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

namespace {

// One PROJ context per thread, kept open so that proj.db is opened once; the
// transformation itself is made anew for every conversion.  PROJ's log lines
// are caught here and become the text of a failure.
class ThreadContext {
public:
    ThreadContext() : m_ctx(proj_context_create())
    {
        // PROJ keeps this object's address for the callback, so the object must not be copied or
        // moved.
        proj_log_func(m_ctx, this, &ThreadContext::log);
        proj_log_level(m_ctx, PJ_LOG_ERROR);
    }
    ~ThreadContext() { proj_context_destroy(m_ctx); }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    PJ_CONTEXT* get(const QString& folder)
    {
        // The search path is set on the first call and again when the folder changes, as when the
        // application object appears between two conversions.
        if (!m_configured || folder != m_folder) {
            m_folder = folder;
            m_configured = true;
            if (folder.isEmpty()) {
                proj_context_set_search_paths(m_ctx, 0, nullptr);
            } else {
                // Held in a variable because paths points into its bytes during the call below.
                const QByteArray path = QFile::encodeName(folder);
                const char* paths[] = {path.constData()};
                proj_context_set_search_paths(m_ctx, 1, paths);
            }
        }
        // Drops messages of earlier conversions, so that a failure reports its own.
        m_lastLog.clear();
        return m_ctx;
    }

    std::string failureText(int err) const
    {
        if (!m_lastLog.empty())
            return m_lastLog;
        const char* s = err ? proj_context_errno_string(m_ctx, err) : nullptr;
        return s ? std::string(s) : std::string("PROJ could not create the transformation");
    }

private:
    static void log(void* self, int, const char* message)
    {
        if (message)
            static_cast<ThreadContext*>(self)->m_lastLog = message;
    }

    PJ_CONTEXT* m_ctx;
    QString m_folder;
    bool m_configured = false;
    std::string m_lastLog;
};

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

}  // namespace

void geographicToWebMercator(std::span<double> x, std::span<double> y)
{
    if (x.size() != y.size())
        throw ProjError("longitudes and latitudes differ in number");
    thread_local ThreadContext context;
    PJ_CONTEXT* ctx = context.get(projSearchFolder());

    PjPtr crsToCrs(proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3857", nullptr));
    if (!crsToCrs)
        throw ProjError(context.failureText(proj_context_errno(ctx)));
    // EPSG:4326 puts latitude first; this step makes the order longitude, latitude, matching x and
    // y.
    PjPtr transform(proj_normalize_for_visualization(ctx, crsToCrs.get()));
    if (!transform)
        throw ProjError(context.failureText(proj_context_errno(ctx)));

    const std::size_t n = x.size();
    const std::size_t done = proj_trans_generic(transform.get(), PJ_FWD, x.data(), sizeof(double), n, y.data(),
                                                sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
    if (done != n)
        throw ProjError(context.failureText(proj_errno(transform.get())));
}

}  // namespace lumora
