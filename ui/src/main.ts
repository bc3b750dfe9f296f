import { createApp } from 'vue'
import App from './App.vue'
import { attachHostEvents } from './bridge'

attachHostEvents()
createApp(App).mount('#app')
