#include "context/app_context.hpp"

namespace corvantel::context {

Result<std::shared_ptr<const AppContext>> build_app_context() { return std::make_shared<const AppContext>(); }

}  // namespace corvantel::context
