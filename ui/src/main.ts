// The theme chunk comes first so that its early theme step runs before
// anything else of the page.
import { attachHostEvents } from './theme'
import './styles/main.css'
import App from './App.vue'
import SettingsApp from './components/SettingsApp.vue'
import { bootstrap, isSettingsQuery } from './boot'
import { prepareDecoder } from './lib/workerDecode'
import { markDocumentTimings, markStartup } from './bridge/startupTrace'

markDocumentTimings()
markStartup('scripts evaluated')

attachHostEvents()
if (!isSettingsQuery(window.location.search)) prepareDecoder()
void bootstrap({ App, SettingsApp })
